#!/usr/bin/env python3
"""Checks of the Debian package, each one ctest test: package_test.py CHECK BUILD_DIR SOURCE_DIR VERSION.

`build` makes the package with CPack into BUILD_DIR/package-test and unpacks it into a fresh
folder there; the other checks look at that package and run what it holds.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

CHECK, BUILD, SOURCE, VERSION = sys.argv[1:5]
OUT = os.path.join(BUILD, "package-test")
ROOT = os.path.join(OUT, "root")
PROGRAMS = ["QUIB_FIN", "QUIBCGAH", "quib-render", "quib-machine", "quib-picture"]
SHOW_PICTURES = {"QUIB_FIN": "raw.raw", "QUIBCGAH": "snor"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=240, **kwargs)


def the_package():
    debs = glob.glob(os.path.join(OUT, "*.deb"))
    if len(debs) != 1:
        sys.exit(f"expected one package in {OUT}, found {debs}")
    return debs[0]


def in_root(installed_path):
    return os.path.join(ROOT, installed_path.lstrip("/"))


def check_build():
    shutil.rmtree(OUT, ignore_errors=True)
    made = run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", OUT])
    if made.returncode != 0:
        sys.exit(f"cpack failed:\n{made.stdout}{made.stderr}")
    deb = the_package()
    if os.path.basename(deb) != f"quib_{VERSION}_{run(['dpkg', '--print-architecture']).stdout.strip()}.deb":
        fail(f"package file named {os.path.basename(deb)}")
    unpacked = run(["dpkg-deb", "-x", deb, ROOT])
    if unpacked.returncode != 0:
        sys.exit(f"dpkg-deb -x failed: {unpacked.stderr}")


def check_control():
    deb = the_package()
    field = lambda name: run(["dpkg-deb", "-f", deb, name]).stdout.strip()
    # Depends comes from dpkg-shlibdeps: the C library and the sound and window library.
    depends = field("Depends")
    for library in ("libc6", "libsdl2", "libpng16", "libsndfile1"):
        if library not in depends:
            fail(f"Depends lacks {library}: {depends}")
    if field("Recommends") != "ffmpeg":
        fail(f"Recommends is {field('Recommends')!r}, not ffmpeg")
    if field("Version") != VERSION:
        fail(f"Version is {field('Version')}, not {VERSION}")
    print(f"{deb}: {os.path.getsize(deb)} bytes; Depends: {depends}")


def check_lintian():
    linted = run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0",
                  "--display-info", the_package()])
    print(linted.stdout, linted.stderr)
    if linted.returncode != 0:
        fail("lintian reports an error or a warning")
    # Every override in the overrides file stands right below a comment saying why (a blank
    # line ends a comment's reach).
    explained = False
    with open(os.path.join(SOURCE, "packaging", "lintian-overrides")) as overrides:
        for number, line in enumerate(overrides, 1):
            line = line.strip()
            if line.startswith("#"):
                explained = True
            elif not line:
                explained = False
            else:
                if not explained:
                    fail(f"lintian-overrides:{number}: override without a comment: {line}")
                explained = False


def check_desktop_entries():
    entries = sorted(glob.glob(in_root("/usr/share/applications/*.desktop")))
    if len(entries) != 2:
        fail(f"expected the two shows' desktop entries, found {entries}")
    for entry in entries:
        validated = run(["desktop-file-validate", entry])
        if validated.returncode != 0 or validated.stdout.strip():
            fail(f"desktop-file-validate {entry}: {validated.stdout}{validated.stderr}")
        keys = dict(line.rstrip("\n").split("=", 1) for line in open(entry) if "=" in line)
        program = keys.get("Exec", "")
        name = os.path.basename(program)
        # The entry starts the installed program in the data folder that holds its picture.
        if program != f"/usr/bin/{name}" or name not in SHOW_PICTURES:
            fail(f"{entry}: Exec={program}")
            continue
        if not os.access(in_root(program), os.X_OK):
            fail(f"{entry}: {program} is not in the package")
        picture = os.path.join(in_root(keys.get("Path", "")), SHOW_PICTURES[name])
        if keys.get("Path") != "/usr/share/quib" or not os.path.isfile(picture):
            fail(f"{entry}: Path={keys.get('Path')} does not hold {SHOW_PICTURES[name]}")
        icons = glob.glob(in_root(f"/usr/share/icons/hicolor/*/apps/{keys.get('Icon')}.png"))
        if len(icons) < 4:
            fail(f"{entry}: Icon={keys.get('Icon')} has {len(icons)} sizes in the package")


def check_appstream():
    files = glob.glob(in_root("/usr/share/metainfo/*.metainfo.xml"))
    if len(files) != 1:
        sys.exit(f"expected one metainfo file, found {files}")
    validated = run(["appstreamcli", "validate", "--no-net", files[0]])
    print(validated.stdout, validated.stderr)
    if validated.returncode != 0:
        fail("appstreamcli validate fails")
    text = open(files[0]).read()
    component_id = re.search(r"<id>([^<]+)</id>", text).group(1)
    if os.path.basename(files[0]) != f"{component_id}.metainfo.xml":
        fail(f"{files[0]} is not named after its id {component_id}")
    for desktop_id in re.findall(r'<launchable type="desktop-id">([^<]+)<', text):
        if not os.path.isfile(in_root(f"/usr/share/applications/{desktop_id}")):
            fail(f"launchable {desktop_id} is not in the package")
    for binary in re.findall(r"<binary>([^<]+)</binary>", text):
        if not os.path.isfile(in_root(f"/usr/bin/{binary}")):
            fail(f"provided binary {binary} is not in the package")
    if f'<release version="{VERSION}"' not in text:
        fail(f"no release {VERSION} in the metadata")
    if "<screenshot " not in text or "<content_rating" not in text:
        fail("the metadata lacks screenshots or a content rating")


def check_man_pages():
    man_root = in_root("/usr/share/man")
    pages = sorted(glob.glob(os.path.join(man_root, "man*", "*.gz")))
    named = {os.path.basename(page).split(".")[0] for page in pages}
    for program in PROGRAMS:
        if program not in named:
            fail(f"no man page for {program}")
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    for page in pages:
        shown = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                    cwd=man_root, env=env)
        if shown.returncode != 0 or shown.stderr.strip() or not shown.stdout:
            fail(f"man --warnings {page}: status {shown.returncode}\n{shown.stderr}")


def check_unpacked_runs():
    # A show rendered by the packaged program from the packaged pictures equals the one of
    # the build tree, sound and last screen alike.
    with tempfile.TemporaryDirectory() as scratch:
        for show in ("cga", "vga"):
            outputs = {}
            for tree, program, pictures in (
                    ("build", os.path.join(BUILD, "bin", "quib-render"), os.path.join(BUILD, "share")),
                    ("package", in_root("/usr/bin/quib-render"), in_root("/usr/share/quib"))):
                wav = os.path.join(scratch, f"{show}-{tree}.wav")
                png = os.path.join(scratch, f"{show}-{tree}.png")
                rendered = run([program, show, "--clock", "12:00:00", "--wav", wav,
                                "--screenshot", png, "-q"], cwd=pictures)
                if rendered.returncode != 0:
                    fail(f"{tree} quib-render {show}: status {rendered.returncode} {rendered.stderr}")
                    break
                outputs[tree] = (open(wav, "rb").read(), open(png, "rb").read())
            if len(outputs) == 2 and outputs["build"] != outputs["package"]:
                fail(f"{show}: the packaged program renders another show than the build tree")


def check_versions():
    for program in PROGRAMS:
        answered = run([in_root(f"/usr/bin/{program}"), "--version"])
        if answered.returncode != 0 or answered.stdout != f"{program} {VERSION}\n":
            fail(f"{program} --version: status {answered.returncode}, {answered.stdout!r}")
    # The live shows take --version only alone; with more arguments they start the show as
    # ever, which without a display ends at once.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["SDL_VIDEODRIVER"] = "x11"
    for program in SHOW_PICTURES:
        started = run([in_root(f"/usr/bin/{program}"), "--version", "now"], env=env,
                      cwd=in_root("/usr/share/quib"))
        if VERSION in started.stdout or "no display" not in started.stderr:
            fail(f"{program} --version now: {started.stdout!r} {started.stderr!r}")


CHECKS = {"build": check_build, "control": check_control, "lintian": check_lintian, "desktop": check_desktop_entries,
          "appstream": check_appstream, "man": check_man_pages, "runs": check_unpacked_runs,
          "versions": check_versions}
CHECKS[CHECK]()
sys.exit(1 if failures else 0)
