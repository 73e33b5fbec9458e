#!/usr/bin/env python3
"""Checks of the Debian package, each one ctest test: package_test.py CHECK BUILD_DIR SOURCE_DIR VERSION.

`build` makes the package as scripts/package.sh does (Debian's build flags, only what the
package holds) in BUILD_DIR/package-test/first and unpacks it into a fresh folder there; the
other checks look at that package and run what it holds. `reproducible` builds it again in
another folder and compares the bytes.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_session  # noqa: E402

CHECK, BUILD, SOURCE, VERSION = sys.argv[1:5]
OUT = os.path.join(BUILD, "package-test")
FIRST = os.path.join(OUT, "first")
# The second build's folder differs in name and depth from the first's.
SECOND = os.path.join(OUT, "second", "another-build-folder")
ROOT = os.path.join(OUT, "root")
SHOWS = {"QUIB_FIN": "raw.raw", "QUIBCGAH": "snor"}
TOOLS = ["quib-render", "quib-machine", "quib-picture"]
PROGRAMS = list(SHOWS) + TOOLS
# Where the package puts each program, and the section of its man page.
INSTALLED = {**{name: f"/usr/games/{name}" for name in SHOWS}, **{name: f"/usr/bin/{name}" for name in TOOLS}}
MAN_SECTION = {**{name: 6 for name in SHOWS}, **{name: 1 for name in TOOLS}}
BUILD_TIMEOUT_S = 1200
# A show's opening text lights some thousands of pixels of its window, from the show's start
# for five seconds; it is looked for in the first four after the window appeared.
TEXT_LIT_PIXELS = 1000
TEXT_WITHIN_S = 4

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def run(command, timeout=240, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)


def the_package(folder=FIRST):
    debs = glob.glob(os.path.join(folder, "*.deb"))
    if len(debs) != 1:
        sys.exit(f"expected one package in {folder}, found {debs}")
    return debs[0]


def in_root(installed_path):
    return os.path.join(ROOT, installed_path.lstrip("/"))


def cache_value(name, folder=FIRST):
    """A setting of the package build, as its CMake cache holds it."""
    with open(os.path.join(folder, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def build_package(folder):
    """scripts/package.sh into `folder`; the .deb it made."""
    shutil.rmtree(folder, ignore_errors=True)
    env = dict(os.environ, QUIB_PACKAGE_BUILD_DIR=folder,
               QUIB_PACKAGE_JOBS=str(min(6, len(os.sched_getaffinity(0)))))
    made = run([os.path.join(SOURCE, "scripts", "package.sh")], timeout=BUILD_TIMEOUT_S, env=env)
    if made.returncode != 0:
        sys.exit(f"scripts/package.sh failed:\n{made.stdout[-4000:]}{made.stderr[-4000:]}")
    return the_package(folder)


def check_build():
    shutil.rmtree(OUT, ignore_errors=True)
    deb = build_package(FIRST)
    if os.path.basename(deb) != f"quib_{VERSION}_{run(['dpkg', '--print-architecture']).stdout.strip()}.deb":
        fail(f"package file named {os.path.basename(deb)}")
    unpacked = run(["dpkg-deb", "-x", deb, ROOT])
    if unpacked.returncode != 0:
        sys.exit(f"dpkg-deb -x failed: {unpacked.stderr}")


def member_digests(deb, folder):
    """Each file of the package (control files too) and its SHA-256, for saying what differs."""
    run(["dpkg-deb", "--raw-extract", deb, folder])
    digests = {}
    for directory, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(directory, name)
            if not os.path.islink(path):
                digests[os.path.relpath(path, folder)] = run(["sha256sum", path]).stdout.split()[0]
    return digests


def check_reproducible():
    first = the_package()
    second = build_package(SECOND)
    sums = {deb: run(["sha256sum", deb]).stdout.split()[0] for deb in (first, second)}
    for deb, digest in sums.items():
        print(f"{digest}  {deb}")
    if sums[first] == sums[second]:
        shutil.rmtree(os.path.dirname(SECOND))
        return
    with tempfile.TemporaryDirectory() as scratch:
        a = member_digests(first, os.path.join(scratch, "a"))
        b = member_digests(second, os.path.join(scratch, "b"))
        differing = sorted(name for name in a.keys() | b.keys() if a.get(name) != b.get(name))
    fail(f"two builds in two folders give different packages; files that differ: {differing or 'none (the archive itself)'}")


def control_fields(deb):
    text = run(["dpkg-deb", "-f", deb]).stdout
    return re.findall(r"^([A-Za-z0-9-]+):", text, re.M), text


def check_control():
    deb = the_package()
    field = lambda name: run(["dpkg-deb", "-f", deb, name]).stdout.strip()
    # Depends comes from dpkg-shlibdeps: the C library and the sound and window libraries.
    depends = field("Depends")
    for library in ("libc6", "libsdl2", "libpng16", "libsndfile1"):
        if library not in depends:
            fail(f"Depends lacks {library}: {depends}")
    # Only quib-render --video needs ffmpeg: a default install does not pull it in.
    if field("Suggests") != "ffmpeg" or field("Recommends"):
        fail(f"Suggests is {field('Suggests')!r} and Recommends {field('Recommends')!r}: ffmpeg only suggested")
    expected = {"Version": VERSION, "Section": "games",
                "Maintainer": cache_value("QUIB_PACKAGE_MAINTAINER"),
                "Homepage": cache_value("QUIB_HOMEPAGE_URL")}
    for name, value in expected.items():
        if field(name) != value:
            fail(f"{name} is {field(name)!r}, not {value!r}")
    names, _ = control_fields(deb)
    if names[:1] != ["Package"] or names[-1:] != ["Description"]:
        fail(f"control fields in the order {names}: Package first, Description last")
    print(f"{deb}: {os.path.getsize(deb)} bytes; Depends: {depends}")


def check_lintian():
    linted = run(["lintian", "--pedantic", "--display-info", "--fail-on", "error,warning,info,pedantic",
                  "--tag-display-limit", "0", the_package()])
    print(linted.stdout, linted.stderr)
    if linted.returncode != 0:
        fail("lintian reports an error, a warning, an info or a pedantic tag")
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


def overridden_for(tag):
    """The installed paths that the package's lintian overrides exempt from `tag`."""
    with open(os.path.join(SOURCE, "packaging", "lintian-overrides")) as overrides:
        return {"/" + match.group(1) for line in overrides
                if (match := re.match(rf"quib: {tag} \[(\S+)\]", line.strip()))}


def check_hardening():
    # Debian's flags on every object of the programs: the compile commands of the package build.
    with open(os.path.join(FIRST, "compile_commands.json")) as commands:
        entries = json.load(commands)
    for entry in entries:
        command = entry.get("command", "")
        for flag in (r"-fstack-protector-strong\b", r"-D_FORTIFY_SOURCE=[23]\b", r"-Werror=format-security\b"):
            if not re.search(flag, command):
                fail(f"{entry['file']} compiled without {flag}")
                break
    linker_flags = cache_value("CMAKE_EXE_LINKER_FLAGS") or ""
    if "-z,now" not in linker_flags or "-z,relro" not in linker_flags:
        fail(f"the programs are linked with {linker_flags!r}, without -z relro and -z now")
    # Bookworm's toolchain marks no program for control-flow protection (its own /usr/bin/ls
    # fails that check too) and dpkg-buildflags asks for none. A program that calls no C
    # library function that fortification can check is exempt from that check only where the
    # lintian overrides say why.
    unfortifiable = overridden_for("hardening-no-fortify-functions")
    for program in PROGRAMS:
        path = INSTALLED[program]
        options = ["--nocfprotection"] + (["--nofortify"] if path in unfortifiable else [])
        checked = run(["hardening-check", "--verbose", *options, in_root(path)])
        print(checked.stdout, checked.stderr)
        if checked.returncode != 0:
            fail(f"hardening-check {' '.join(options)} {path} fails")
        sections = run(["readelf", "--section-headers", "--wide", in_root(path)]).stdout
        for section in (".comment", ".note"):
            if re.search(rf"\] {re.escape(section)}\s", sections):
                fail(f"{path} keeps its {section} section")


def check_no_build_paths():
    # Nothing the package holds names the folders it was built from.
    paths = [os.path.realpath(SOURCE).encode(), os.path.realpath(FIRST).encode()]
    for directory, _, names in os.walk(ROOT):
        for name in names:
            path = os.path.join(directory, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                content = f.read()
            for build_path in paths:
                if build_path in content:
                    fail(f"{os.path.relpath(path, ROOT)} holds {build_path.decode()} {content.count(build_path)} times")


def check_layout():
    # The shows are games: /usr/games, section 6; the tools in /usr/bin, section 1.
    for folder, names in (("/usr/games", SHOWS), ("/usr/bin", TOOLS)):
        found = sorted(os.listdir(in_root(folder)))
        if found != sorted(names):
            fail(f"{folder} holds {found}, not {sorted(names)}")
    man_root = in_root("/usr/share/man")
    for program in PROGRAMS:
        section = MAN_SECTION[program]
        if not os.path.lexists(os.path.join(man_root, f"man{section}", f"{program}.{section}.gz")):
            fail(f"no man page for {program} in section {section}")
    for entry in glob.glob(in_root("/usr/share/applications/*.desktop")):
        categories = desktop_session.desktop_keys(entry).get("Categories", "").split(";")
        if "Game" not in categories or "Amusement" not in categories or "AudioVideo" in categories:
            fail(f"{entry}: Categories {categories}, not a game's and an amusement's")


def check_desktop_entries():
    entries = sorted(glob.glob(in_root("/usr/share/applications/*.desktop")))
    if len(entries) != 2:
        fail(f"expected the two shows' desktop entries, found {entries}")
    for entry in entries:
        validated = run(["desktop-file-validate", entry])
        if validated.returncode != 0 or validated.stdout.strip():
            fail(f"desktop-file-validate {entry}: {validated.stdout}{validated.stderr}")
        keys = desktop_session.desktop_keys(entry)
        command = keys.get("Exec", "").split()
        name = os.path.basename(command[0]) if command else ""
        # The entry starts the installed program as a menu start, in the data folder that
        # holds its picture; task bars join the window to the entry by its class.
        if name not in SHOWS or command != [INSTALLED[name], "--from-menu"]:
            fail(f"{entry}: Exec={keys.get('Exec')}")
            continue
        if not os.access(in_root(command[0]), os.X_OK):
            fail(f"{entry}: {command[0]} is not in the package")
        picture = os.path.join(in_root(keys.get("Path", "")), SHOWS[name])
        if keys.get("Path") != "/usr/share/quib" or not os.path.isfile(picture):
            fail(f"{entry}: Path={keys.get('Path')} does not hold {SHOWS[name]}")
        desktop_id = os.path.basename(entry)[: -len(".desktop")]
        if keys.get("StartupWMClass") != desktop_id:
            fail(f"{entry}: StartupWMClass={keys.get('StartupWMClass')}, not the entry's id {desktop_id}")
        icons = glob.glob(in_root(f"/usr/share/icons/hicolor/*/apps/{keys.get('Icon')}.png"))
        if len(icons) < 4:
            fail(f"{entry}: Icon={keys.get('Icon')} has {len(icons)} sizes in the package")


def validate_metainfo(path):
    """appstreamcli validate --pedantic --no-net: every issue it finds, info and pedantic ones too."""
    validated = run(["appstreamcli", "validate", "--pedantic", "--no-net", path])
    print(validated.stdout, validated.stderr)
    issues = [line for line in validated.stdout.splitlines() if re.match(r"[EWIP]: ", line)]
    if validated.returncode != 0 or issues:
        fail(f"appstreamcli validate --pedantic {os.path.basename(path)}: {issues or validated.returncode}")


def licences_of_copyright():
    """The SPDX names of the licences that the copyright file gives the shipped files."""
    spdx = {"GPL-2+": "GPL-2.0-or-later", "GPL-2": "GPL-2.0-only"}
    with open(in_root("/usr/share/doc/quib/copyright")) as copyright_file:
        paragraphs = copyright_file.read().split("\n\n")
    found = set()
    for paragraph in paragraphs:
        files = re.search(r"^Files: (.*)$", paragraph, re.M)
        licence = re.search(r"^License: (\S+)", paragraph, re.M)
        # The metadata's own licence is its metadata_license, not the project's.
        if files and licence and "metainfo" not in files.group(1):
            found.add(spdx.get(licence.group(1), licence.group(1)))
    return found


def check_appstream():
    files = glob.glob(in_root("/usr/share/metainfo/*.metainfo.xml"))
    if len(files) != 1:
        sys.exit(f"expected one metainfo file, found {files}")
    validate_metainfo(files[0])
    text = open(files[0]).read()
    component_id = re.search(r"<id>([^<]+)</id>", text).group(1)
    if component_id != cache_value("QUIB_APPSTREAM_ID") or \
            os.path.basename(files[0]) != f"{component_id}.metainfo.xml":
        fail(f"{files[0]}: id {component_id}, not the configured {cache_value('QUIB_APPSTREAM_ID')}")
    for desktop_id in re.findall(r'<launchable type="desktop-id">([^<]+)<', text):
        if not os.path.isfile(in_root(f"/usr/share/applications/{desktop_id}")):
            fail(f"launchable {desktop_id} is not in the package")
    for binary in re.findall(r"<binary>([^<]+)</binary>", text):
        if binary not in INSTALLED or not os.path.isfile(in_root(INSTALLED[binary])):
            fail(f"provided binary {binary} is not in the package")
    if f'<release version="{VERSION}"' not in text:
        fail(f"no release {VERSION} in the metadata")
    # No address but those the build was given: by default, none at all.
    configured = [value for value in (cache_value(name) for name in (
        "QUIB_HOMEPAGE_URL", "QUIB_BUGTRACKER_URL", "QUIB_SCREENSHOT_URL")) if value]
    for url in re.findall(r"[a-z]+://[^\s<\"]+", text):
        if not any(url.startswith(prefix) for prefix in configured):
            fail(f"the metadata names {url}, which the build was not given")
    # The licence line covers what the package ships, as its copyright file says it.
    project_licence = re.search(r"<project_license>([^<]+)<", text).group(1)
    for licence in licences_of_copyright():
        if licence not in project_licence.split(" AND "):
            fail(f"project_license {project_licence!r} leaves out {licence}, which the copyright file gives")
    if not re.search(r'<content_rating type="oars-1.1">\s*<content_attribute', text):
        fail("the content rating says nothing of what the shows print")
    # A distributor's addresses come out in the metadata, and it still validates.
    addresses = {"QUIB_HOMEPAGE_URL": "https://quib.example.org/",
                 "QUIB_BUGTRACKER_URL": "https://quib.example.org/bugs?product=quib&component=all",
                 "QUIB_SCREENSHOT_URL": "https://quib.example.org/screenshots"}
    with tempfile.TemporaryDirectory() as scratch:
        configured_file = os.path.join(scratch, "org.example.quib.metainfo.xml")
        made = run(["cmake", "-DQUIB_APPSTREAM_ID=org.example.quib", "-DQUIB_SUMMARY=A show",
                    f"-DPROJECT_VERSION={VERSION}", "-DQUIB_RELEASE_DATE=2026-01-01",
                    f"-DQUIB_METAINFO_OUT={configured_file}",
                    *[f"-D{name}={value}" for name, value in addresses.items()],
                    "-P", os.path.join(SOURCE, "packaging", "metainfo.cmake")])
        if made.returncode != 0:
            fail(f"metainfo.cmake with addresses: {made.stderr}")
            return
        validate_metainfo(configured_file)
        configured_text = open(configured_file).read()
    expected = ['<url type="homepage">https://quib.example.org/</url>',
                '<url type="bugtracker">https://quib.example.org/bugs?product=quib&amp;component=all</url>',
                "<image type=\"source\" width=\"960\" height=\"720\">https://quib.example.org/screenshots/vga-picture.png</image>"]
    for element in expected:
        if element not in configured_text:
            fail(f"with addresses given, the metadata lacks {element}")


def check_man_pages():
    man_root = in_root("/usr/share/man")
    pages = sorted(glob.glob(os.path.join(man_root, "man*", "*.gz")))
    metainfo = open(glob.glob(in_root("/usr/share/metainfo/*.metainfo.xml"))[0]).read()
    release_date = re.search(r'<release version="[^"]+" date="([^"]+)"', metainfo).group(1)
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    for page in pages:
        shown = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                    cwd=man_root, env=env)
        if shown.returncode != 0 or shown.stderr.strip() or not shown.stdout:
            fail(f"man --warnings {page}: status {shown.returncode}\n{shown.stderr}")
        # The footer: the release's date and the project's version.
        if os.path.islink(page):
            continue
        header = run(["zcat", page]).stdout.splitlines()[0]
        if f'"{release_date}" "quib {VERSION}"' not in header:
            fail(f"{page}: {header} (not the release date {release_date} and quib {VERSION})")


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
        answered = run([in_root(INSTALLED[program]), "--version"])
        if answered.returncode != 0 or answered.stdout != f"{program} {VERSION}\n":
            fail(f"{program} --version: status {answered.returncode}, {answered.stdout!r}")
    # The live shows take --version only alone; with more arguments they start the show as
    # ever, which without a display ends at once.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["SDL_VIDEODRIVER"] = "x11"
    for program in SHOWS:
        started = run([in_root(INSTALLED[program]), "--version", "now"], env=env,
                      cwd=in_root("/usr/share/quib"))
        if VERSION in started.stdout or "no display" not in started.stderr:
            fail(f"{program} --version now: {started.stdout!r} {started.stderr!r}")


def check_menu_launch():
    """The shows started from their desktop entries, through gio launch, with standard input
    and output regular files as a desktop session leaves them, each on an X server of its own:
    the text is on the screen as in a run from a terminal, and none goes to standard output;
    the window's class is the entry's StartupWMClass and its icon the installed icon. A run
    redirected by the user keeps its text off the screen and in the file."""
    entries = {name: in_root(f"/usr/share/applications/{desktop_id}.desktop")
               for name, desktop_id in (("QUIB_FIN", "quib-fin"), ("QUIBCGAH", "quib-cgah"))}
    with tempfile.TemporaryDirectory() as scratch, desktop_session.Runs(scratch) as runs:
        terminal = runs.from_terminal(in_root(INSTALLED["QUIB_FIN"]), in_root("/usr/share/quib"))
        redirected = runs.redirected(in_root(INSTALLED["QUIB_FIN"]), in_root("/usr/share/quib"))
        menu = {name: runs.from_menu(entry, ROOT) for name, entry in entries.items()}
        # The opening text changes only its colours. The redirected run, started before the
        # menu runs, is photographed once they show text.
        runs.find_windows()
        shots = {each.label: each.screenshot_once_lit(TEXT_LIT_PIXELS, TEXT_WITHIN_S)
                 for each in (terminal, *menu.values())}
        shots[redirected.label] = redirected.screenshot()
        lit = {label: desktop_session.lit_pixels(shot) for label, shot in shots.items()}
        print("lit pixels:", lit)
        if lit[terminal.label] < TEXT_LIT_PIXELS:
            fail(f"a run from a terminal shows {lit[terminal.label]} lit pixels: no text on its window")
        if lit[menu["QUIB_FIN"].label] < lit[terminal.label] / 2:
            fail(f"started from the menu, QUIB_FIN shows {lit[menu['QUIB_FIN'].label]} lit pixels, "
                 f"from a terminal {lit[terminal.label]}")
        if lit[menu["QUIBCGAH"].label] < TEXT_LIT_PIXELS:
            fail(f"started from the menu, QUIBCGAH shows {lit[menu['QUIBCGAH'].label]} lit pixels: no text")
        if lit[redirected.label] != 0:
            fail(f"with its output redirected by the user, QUIB_FIN shows {lit[redirected.label]} lit pixels")
        for name, launched in menu.items():
            wanted = desktop_session.desktop_keys(entries[name]).get("StartupWMClass")
            if launched.window_class() != (wanted, wanted):
                fail(f"{name}'s window has the class {launched.window_class()}, its entry StartupWMClass={wanted}")
            icon = launched.window_icon()
            installed = desktop_session.png_rgba(in_root("/usr/share/icons/hicolor/64x64/apps/quib.png"))
            if icon != (64, 64, installed):
                fail(f"{name}'s window icon is not the installed 64 x 64 icon "
                     f"({icon[0]} x {icon[1]}, {'same' if icon[2] == installed else 'other'} pixels)")
        runs.end_all()
        for name, launched in menu.items():
            if launched.stdout_text():
                fail(f"started from the menu, {name} wrote to its standard output: {launched.stdout_text()[:200]!r}")
        if "zonko" not in redirected.stdout_text():
            fail(f"with its output redirected, QUIB_FIN wrote {redirected.stdout_text()[:200]!r} to it")
        # Without a sound device, the program's own line is all that standard error gets:
        # none of the sound library's.
        for each in runs.all:
            lines = each.stderr_text().splitlines()
            if len(lines) != 1 or "no sound device" not in lines[0]:
                fail(f"{each.label}: standard error holds {lines}, not the one line that says no sound device")


CHECKS = {"build": check_build, "reproducible": check_reproducible, "control": check_control,
          "lintian": check_lintian, "hardening": check_hardening, "paths": check_no_build_paths,
          "layout": check_layout, "desktop": check_desktop_entries, "appstream": check_appstream,
          "man": check_man_pages, "runs": check_unpacked_runs, "versions": check_versions,
          "menu": check_menu_launch}
CHECKS[CHECK]()
sys.exit(1 if failures else 0)
