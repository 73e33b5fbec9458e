# One screenshot: the screen of SHOW at TICK, rendered by RENDER from the pictures in PICTURES,
# enlarged to 960 x 720 as a 4:3 monitor shows it, written to OUT.
#   cmake -DRENDER=... -DSHOW=vga -DTICK=12000 -DPICTURES=... -DOUT=x.png -P screenshot.cmake
set(frames ${OUT}.frames)
file(REMOVE_RECURSE ${frames})
execute_process(COMMAND ${RENDER} ${SHOW} --clock 12:00:00 --dir ${PICTURES} --frames ${frames}
                        --every ${TICK} -q
                COMMAND_ERROR_IS_FATAL ANY)
set(padded "00000000${TICK}")
string(LENGTH "${padded}" length)
math(EXPR start "${length} - 8")
string(SUBSTRING "${padded}" ${start} 8 padded)
execute_process(COMMAND ffmpeg -loglevel error -y -i ${frames}/frame_${padded}.png
                        -vf scale=960:720:flags=lanczos ${OUT}
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${frames})
