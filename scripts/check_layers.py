#!/usr/bin/env python3
"""Fails when an #include of the project runs against the layers.

Programs stand on top and compose the rest; the back ends and the shows stand on the machine
layer and know nothing of each other; the media files (PNG, WAV, the picture format, outputs)
stand on the machine layer alone, for the programs, the native back ends and the build's tools;
the machine layer knows only itself. Within a layer the parts that are side by side (the
back ends, the two show scripts, the programs) stay apart too. Usage: check_layers.py [ROOT]; prints each wrong include and exits 1 if there is one.
"""
import pathlib
import re
import sys

# For each folder (the longest prefix wins), the folders its files may include from.
ALLOWED = {
    "machine": ["machine"],
    "media": ["machine", "media"],
    "platform": ["machine", "platform/"],  # the back ends' common files, not the back ends
    "platform/headless": ["machine", "media", "platform/", "platform/headless"],
    "platform/live": ["machine", "media", "platform/", "platform/live"],
    "platform/web": ["machine", "platform/", "platform/web"],  # the page's module has no media
    "show": ["machine", "show"],           # the list of shows knows every show
    "show/common": ["machine", "show/common"],
    "show/vga": ["machine", "show/common", "show/vga"],
    "show/cga": ["machine", "show/common", "show/cga"],
    "programs": ["machine", "media", "platform", "show", "programs/"],
    "tools": ["machine", "media", "tools"],  # the build's own generators
}
for program in ("render", "console", "picture", "live", "web"):
    ALLOWED[f"programs/{program}"] = ["machine", "media", "platform", "show", "programs/",
                                      f"programs/{program}"]
# quib-render's video knows nothing else of quib-render, which composes it.
ALLOWED["programs/render/video"] = ["machine", "media", "platform", "show", "programs/",
                                    "programs/render/video"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".h", ".cpp")


def folder_of(path: str) -> str:
    return path.rsplit("/", 1)[0] if "/" in path else ""


def rule_for(folder: str):
    best = None
    for name in ALLOWED:
        if folder == name or folder.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def may_include(allowed, target: str) -> bool:
    target_folder = folder_of(target)
    for entry in allowed:
        if entry.endswith("/"):  # that folder's own files only, none of its subfolders
            if target_folder == entry[:-1]:
                return True
        elif target_folder == entry or target_folder.startswith(entry + "/"):
            return True
    return False


def check(root: pathlib.Path):
    wrong = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        relative = path.relative_to(root).as_posix()
        rule = rule_for(folder_of(relative))
        if rule is None:
            continue  # tests, benchmarks and build folders may reach anything
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if "/" not in target:
                continue  # a file beside it, or a generated table
            if not may_include(ALLOWED[rule], target):
                wrong.append(f"{relative}:{number}: {rule}/ may not include \"{target}\"")
    return wrong


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    wrong = check(root)
    for line in wrong:
        print(line)
    if wrong:
        print(f"{len(wrong)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
