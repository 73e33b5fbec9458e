"""The layer check: the tree passes, and each kind of wrong include is caught."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts" / "check_layers.py"


def run_check(root):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


class LayerCheck(unittest.TestCase):
    def test_the_tree_passes(self):
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_each_wrong_way_is_caught(self):
        # (file, its include, whether it runs the wrong way)
        cases = [
            ("machine/machine.h", "platform/host.h", True),        # machine layer up to a back end
            ("machine/screen/a.cpp", "machine/host.h", False),
            ("platform/live/live.cpp", "show/shows.h", True),      # back end knows a show
            ("platform/live/pace.cpp", "platform/tone_output.h", False),
            ("platform/headless/h.cpp", "platform/live/window.h", True),  # one back end the other
            ("platform/tone_output.cpp", "platform/live/ring.h", True),   # common side a back end
            ("show/cga/opening.cpp", "show/vga/tunes.h", True),    # one script the other
            ("show/cga/finale.cpp", "show/common/crash_screen.h", False),
            ("show/common/tunes.cpp", "show/vga/scenes.h", True),
            ("show/vga/opening.cpp", "platform/files.h", True),    # a show a back end
            ("show/shows.cpp", "show/cga/quibcgah.h", False),
            ("programs/live/main.cpp", "platform/live/live_program.h", False),
            ("programs/render/main.cpp", "programs/console/session.h", True),  # program to program
            ("tools/assets/draw.cpp", "programs/render/main.h", True),
            ("tools/assets/draw.cpp", "media/png_file.h", False),
            ("tools/assets/draw.cpp", "platform/tone_output.h", True),  # a tool a back end's side
            ("media/wav_file.cpp", "machine/host.h", False),
            ("media/wav_file.cpp", "platform/tone_output.h", True),  # media knows no back end
            ("media/png_file.cpp", "programs/render/progress.h", True),
            ("machine/host.h", "media/png_file.h", True),
            ("platform/live/captures.cpp", "media/png_file.h", False),
            ("platform/web/web_host.cpp", "media/png_file.h", True),  # the page has no media
            ("platform/tone_output.cpp", "media/wav_file.h", True),
            ("programs/speaker_wav.cpp", "media/wav_file.h", False),
            ("programs/console/main.cpp", "programs/speaker_wav.h", False),  # the programs' own
            ("programs/render/main.cpp", "programs/render/video/capture.h", False),
            ("programs/render/video/capture.cpp", "programs/render/progress.h", True),  # upward
            ("tests/any/test.cpp", "programs/render/main.h", False),
        ]
        for source, target, wrong in cases:
            with self.subTest(source=source, target=target), tempfile.TemporaryDirectory() as root:
                path = pathlib.Path(root, source)
                path.parent.mkdir(parents=True)
                path.write_text(f'#include <vector>\n#include "{target}"\n')
                result = run_check(root)
                self.assertEqual(result.returncode, 1 if wrong else 0, result.stdout)
                if wrong:
                    self.assertIn(f"{source}:2:", result.stdout)


if __name__ == "__main__":
    unittest.main()
