#!/usr/bin/env python3
"""Lists every include between the source folders and fails when one points to a higher
layer or when includes form a loop.

Layers, from the ground up; a folder may include its own layer and those below it (inside the
store too: platform -> formats and the error type -> files and the lock -> check):
  store -> work -> widgets -> the window units (chat, accounts, tools, admin, extras) -> app
The installation tool (tools/razeve-share) stands on the store alone.
Only the store's platform layer (src/store/platform/) talks to the operating system: no other
file in src/ includes a system header (POSIX, Linux or Windows), except the files of src/app
whose name says they are a system's own part (SessionEndPosix.cpp, SessionEndWin32.cpp). The
files that still do are listed, with each such header, in system_includes_allowed.txt; an entry
that no longer includes it fails too, so that the list only shrinks.
Window units share one layer because the windows read each other's state, so the folders of
that layer may include each other; any other pair of folders that include each other is a loop,
and so is a header that needs, through other headers, itself.
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
LAYERS = {"store": 0, "work": 1, "widgets": 2,
          "chat": 3, "accounts": 3, "tools": 3, "admin": 3, "extras": 3, "app": 4}
WINDOW_LAYER = 3
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)
# The operating systems' own headers (not the C and C++ standard ones, Qt or libsodium).
SYSTEM_HEADER = re.compile(
    r"^(sys|linux|asm|asm-generic|arpa|netinet|net|bits)/"
    r"|^(unistd|fcntl|dirent|pwd|grp|signal|termios|poll|pthread|sched|spawn|dlfcn|syslog|netdb|utime|utmp"
    r"|utmpx|shadow|libgen|glob|fnmatch|ftw|semaphore|mqueue|aio|wordexp|strings|mntent|features|execinfo"
    r"|err|paths|ifaddrs|langinfo|iconv|resolv|sysexits)\.h$"
    r"|^(windows|winsock2?|ws2tcpip|ws2def|shlobj|shellapi|shlwapi|objbase|ole2|oleauto|io|direct|process"
    r"|aclapi|accctrl|sddl|lm|lmcons|lmaccess|userenv|wtsapi32|psapi|tlhelp32|dbghelp|knownfolders"
    r"|commctrl|commdlg|dwmapi|unknwn|wincrypt|bcrypt|ntstatus|ntdef|winternl|versionhelpers|initguid)\.h$"
    r"|^win\w*\.h$|^\w+api\.h$", re.I)
PLATFORM_FOLDER = os.path.join("src", "store", "platform") + os.sep
SYSTEM_PART = re.compile(r"(Posix|Win32)\.(cpp|h)$")
# The store's own layers, from the ground up: the door to the system; the one error type and the
# shared files' text formats; the files and records with the lock that guards them (which call
# each other); the check of a whole folder. A folder may include its own layer and those below.
STORE_LAYERS = {"platform": 0, "": 1, "formats": 1, "files": 2, "lock": 2, "check": 3}
# The one include against them: the shared folder asks the check's mount probe what kind of mount
# holds it (smbnetfs is told apart by the mount table alone).
STORE_EXCEPTIONS = {("src/store/files/SharedFolder.cpp", "src/store/check/Check.h")}
ALLOWED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "system_includes_allowed.txt")


def sources():
    for top in ("src", os.path.join("tools", "razeve-share")):
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), ROOT)


def folder_of(path):
    parts = path.split(os.sep)
    return "razeve-share" if parts[0] == "tools" else parts[1]


def resolve(including, target):
    """The repository path an include names: from src/, or beside the including file."""
    for base in (os.path.join(ROOT, "src"), os.path.dirname(os.path.join(ROOT, including))):
        candidate = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, ROOT)
    return None


def find_loop(graph):
    """One cycle of the graph as a list of nodes, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def store_layer(path):
    parts = path.split(os.sep)
    return parts[2] if len(parts) > 3 else ""


def may_include_system(path):
    if path.startswith(PLATFORM_FOLDER):
        return True
    if not path.startswith("src" + os.sep):
        return not path.startswith(os.path.join("tools", "razeve-share"))
    return folder_of(path) == "app" and SYSTEM_PART.search(path) is not None


def allowed_system_includes():
    allowed = set()
    if os.path.exists(ALLOWED):
        for line in open(ALLOWED, encoding="utf-8"):
            line = line.split("#", 1)[0].strip()
            if line:
                path, header = line.split()
                allowed.add((path, header.strip("<>")))
    return allowed


def main():
    problems = []
    allow_list = allowed_system_includes()
    system = []                   # (path, header) of every system header outside the platform layer
    between = defaultdict(int)
    folders = defaultdict(set)    # folder -> folders it includes (window units' peers left out)
    headers = defaultdict(set)    # header -> headers it includes
    for path in sources():
        text = open(os.path.join(ROOT, path), encoding="utf-8").read()
        src_folder = folder_of(path)
        if not may_include_system(path):
            for header in SYSTEM_INCLUDE.findall(text):
                if SYSTEM_HEADER.search(header):
                    system.append((path, header))
        for target in INCLUDE.findall(text):
            found = resolve(path, target)
            if found is None:
                continue
            dst_folder = folder_of(found)
            if src_folder != dst_folder:
                between[(src_folder, dst_folder)] += 1
            if src_folder == "razeve-share":
                allowed = dst_folder in ("razeve-share", "store")
            elif dst_folder == "razeve-share":
                allowed = False
            else:
                allowed = LAYERS[dst_folder] <= LAYERS[src_folder]
            if not allowed:
                problems.append(f"{path} includes {found}: {dst_folder} is above {src_folder}")
            if src_folder == dst_folder == "store" and (path, found) not in STORE_EXCEPTIONS:
                below, above = store_layer(path), store_layer(found)
                if STORE_LAYERS[above] > STORE_LAYERS[below]:
                    problems.append(f"{path} includes {found}: store/{above} is above store/{below}")
            if src_folder != dst_folder and not (LAYERS.get(src_folder) == WINDOW_LAYER
                                                 and LAYERS.get(dst_folder) == WINDOW_LAYER):
                folders[src_folder].add(dst_folder)
            if path.endswith(".h"):
                headers[path].add(found)
    print("Includes between folders:")
    for (src, dst), count in sorted(between.items()):
        print(f"  {src:>12} -> {dst:<12} {count}")
    print("System headers outside src/store/platform/ (src/ and razeve-share):")
    for path, header in system:
        listed = (path, header) in allow_list
        print(f"  {path} <{header}>" + ("  (allowed until its move)" if listed else ""))
        if not listed:
            problems.append(f"{path} includes <{header}>: only src/store/platform/ talks to the system")
    for path, header in sorted(allow_list - set(system)):
        problems.append(f"{os.path.basename(ALLOWED)} lists {path} <{header}>, which is no longer there: "
                        "remove the line")
    for graph, what in ((folders, "folders"), (headers, "headers")):
        loop = find_loop(graph)
        if loop:
            problems.append(f"a loop of {what}: " + " -> ".join(loop))
    for problem in problems:
        print("FAIL: " + problem)
    print(f"{0 if problems else 1} passed, {len(problems) and 1} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
