#!/usr/bin/env python3
"""Puts the client's texts for people through Qt's translation and keeps the Russian file in step.

  tools/i18n/i18n.py            rewrite the literals, then refresh translations/razeve-chat_ru.ts
  tools/i18n/i18n.py --check    change nothing; exit 1 if a literal is unmapped or left to rewrite,
                                or if the .ts is not what a refresh would write (or has unfinished texts)

The mapping is tools/i18n/texts.txt (Russian -> English source, or "keep" with the reason). A
Cyrillic QStringLiteral(...) or QString::fromUtf8(...) whose text the mapping translates becomes
tr("English") inside a member function of a Q_OBJECT class, else
QCoreApplication::translate("<file stem>", "English"). The .ts comes from lupdate over the
sources; every English source gets its Russian from the mapping. Running it twice changes nothing.
"""
import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAPPING = os.path.join(ROOT, 'tools', 'i18n', 'texts.txt')
TS_FILE = os.path.join(ROOT, 'translations', 'razeve-chat_ru.ts')
# Folders whose literals are rewritten: the windows and the kit. The store is not rewritten (it
# writes the shared files); its messages to members are marked there by hand with
# QT_TRANSLATE_NOOP("store", ...) and only get their Russian from the mapping.
REWRITE_DIRS = ['src/chat', 'src/accounts', 'src/tools', 'src/admin', 'src/extras', 'src/widgets', 'src/app']
SCAN_DIRS = REWRITE_DIRS + ['src/store', 'src/store/formats', 'src/store/files', 'src/store/lock', 'src/store/check']
# The check's findings are the installation tool's texts: their Russian is in
# translations/razeve-share_ru.ts, which the store carries for the client's folder box too.
SHARE_FILES = {'src/store/check/Accounts.cpp', 'src/store/check/CheckProbes.cpp', 'src/store/check/Findings.cpp',
               'src/store/check/MountProbe.cpp', 'src/store/check/Check.h'}
# Files whose Cyrillic literals are neither rewritten nor reported: the command-line help of
# main.cpp is printed before any translator exists.
SKIP_FILES = {'src/app/main.cpp'}
CYRILLIC = re.compile('[\u0400-\u04ff]')


def parse_mapping(path):
    """Returns (translate: ru -> en, keep: ru -> reason); texts are as written in C++ sources."""
    translate, keep, errors = {}, {}, []
    ru = None
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if line.startswith('#') or not line.strip():
                continue
            if line.startswith('ru: '):
                ru = line[4:]
                if ru in translate or ru in keep:
                    errors.append(f'{path}:{number}: "{ru}" is mapped twice')
            elif line.startswith('en: ') and ru is not None:
                translate[ru] = line[4:]
                if re.search(r'(?<!\\)"', line[4:]):
                    errors.append(f'{path}:{number}: a quote in the English must be written \\"')
                ru = None
            elif line.startswith('keep: ') and ru is not None:
                keep[ru] = line[6:]
                ru = None
            else:
                errors.append(f'{path}:{number}: expected "ru: ", then "en: " or "keep: "')
    by_english = {}
    for r, e in translate.items():
        if by_english.setdefault(e, r) != r:
            errors.append(f'"{e}" is the English of both "{by_english[e]}" and "{r}"')
    return translate, keep, errors


def blank_out(text):
    """The text with comments turned to blanks and string and character contents to 'x', same
    length, so that braces and names can be matched; also the list of string literal spans
    (start of the opening quote, end after the closing quote)."""
    out = list(text)
    strings = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out[i:j] = ' ' * (j - i)
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out[i:j] = [ch if ch == '\n' else ' ' for ch in text[i:j]]
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            j += 1
            out[i + 1:j - 1] = 'x' * (j - 1 - i - 1)
            if c == '"':
                strings.append((i, j))
            i = j
        else:
            i += 1
    return ''.join(out), strings


def qobject_classes():
    names = set()
    for d in REWRITE_DIRS:
        folder = os.path.join(ROOT, d)
        if not os.path.isdir(folder):
            continue
        for name in os.listdir(folder):
            if name.endswith('.h'):
                with open(os.path.join(folder, name), encoding='utf-8') as f:
                    code, _ = blank_out(f.read())
                names.update(re.findall(r'\bclass\s+(\w+)[^;{]*\{\s*Q_OBJECT\b', code))
    return names


FUNCTION_HEADER = re.compile(r'(\w+)\s*::\s*~?\w+\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?(?::[^;{}]*(?:\{[^{}]*\}[^;{}]*)*)?$',
                             re.S)


def function_bodies(code):
    """Spans (start, end, class or None) of function bodies, found from the text before each
    top-level or class-level '{'."""
    bodies, stack = [], []
    last_break = 0
    for i, c in enumerate(code):
        if c == '{':
            inside = any(kind == 'function' for kind, _, _ in stack)
            header = code[last_break:i].strip()
            kind, owner = 'block', None
            if not inside:
                m = FUNCTION_HEADER.search(header)
                if m:
                    kind, owner = 'function', m.group(1)
                elif re.search(r'\)\s*(?:const\s*)?(?:noexcept\s*)?(?::[^;{}]*)?$', header) and \
                        not re.search(r'\b(namespace|class|struct|enum)\b', header):
                    kind = 'function'
            stack.append((kind, owner, i))
            last_break = i + 1
        elif c == '}':
            if stack:
                kind, owner, start = stack.pop()
                if kind == 'function':
                    bodies.append((start, i, owner))
            last_break = i + 1
        elif c == ';':
            last_break = i + 1
    return bodies


def literal_calls(text, code, strings):
    """QStringLiteral(...) / QString::fromUtf8(...) whose argument is only string literals:
    (start, end, joined contents, line)."""
    calls = []
    for m in re.finditer(r'\b(?:QStringLiteral|QString::fromUtf8)\s*\(', code):
        pos = m.end()
        parts = []
        for (s, e) in strings:
            if s < pos:
                continue
            if code[pos:s].strip():
                break
            parts.append(text[s + 1:e - 1])
            pos = e
        rest = code[pos:]
        stripped = rest.lstrip()
        if parts and stripped.startswith(')'):
            end = pos + (len(rest) - len(stripped)) + 1
            calls.append((m.start(), end, ''.join(parts), text.count('\n', 0, m.start()) + 1))
    return calls


def rewrite_file(relative, text, translate, keep, qobjects):
    """Returns (new text, problems)."""
    code, strings = blank_out(text)
    bodies = function_bodies(code)
    stem = os.path.splitext(os.path.basename(relative))[0]
    problems, edits = [], []
    needs_include = False
    for start, end, contents, line in literal_calls(text, code, strings):
        if not CYRILLIC.search(contents) or contents in keep:
            continue
        if contents not in translate:
            continue   # reported below with every other Cyrillic literal
        enclosing = [b for b in bodies if b[0] < start < b[1]]
        if not enclosing:
            problems.append(f'{relative}:{line}: "{contents}" is initialised before main(): '
                            'translate it where it is used')
            continue
        owner = max(enclosing)[2]
        english = translate[contents]
        if owner in qobjects:
            edits.append((start, end, f'tr("{english}")'))
        else:
            edits.append((start, end, f'QCoreApplication::translate("{owner or stem}", "{english}")'))
            needs_include = True
    for start, end, replacement in reversed(edits):
        text = text[:start] + replacement + text[end:]
    text = wrap_long_sources(text)
    if needs_include and '#include <QCoreApplication>' not in text:
        includes = list(re.finditer(r'^#include <Q\w*>\n', text, re.M)) or list(re.finditer(r'^#include .*\n', text, re.M))
        at = includes[-1].end() if includes else 0
        text = text[:at] + '#include <QCoreApplication>\n' + text[at:]
    # Whatever Cyrillic literal is left must be one the mapping keeps (adjacent literals as one).
    code, strings = blank_out(text)
    calls = literal_calls(text, code, strings)
    for start, end, contents, line in calls:
        if CYRILLIC.search(contents) and contents not in keep:
            problems.append(f'{relative}:{line}: "{contents}" is not in tools/i18n/texts.txt')
    for s, e in strings:
        contents = text[s + 1:e - 1]
        if any(c[0] < s < c[1] for c in calls) or not CYRILLIC.search(contents) or contents in keep:
            continue
        line = text.count('\n', 0, s) + 1
        problems.append(f'{relative}:{line}: "{contents}" is not in tools/i18n/texts.txt')
    return text, problems


WIDTH = 120
SOURCE_CALL = re.compile(r'(?:\btr\(|QCoreApplication::translate\("\w+", )"((?:[^"\\\n]|\\.)*)"(?=\))')


def wrap_long_sources(text):
    """Splits the English of a tr()/translate() call on a line longer than WIDTH into adjacent
    literals at blanks, each continuation under the first quote; lupdate joins them again."""
    for m in reversed(list(SOURCE_CALL.finditer(text))):
        line_start = text.rfind('\n', 0, m.start()) + 1
        line_end = text.find('\n', m.end())
        line_end = len(text) if line_end < 0 else line_end
        if line_end - line_start <= WIDTH:
            continue
        quote = m.start(1) - 1
        column = quote - line_start
        room = max(WIDTH - column - 2, 40)
        chunks, current = [], ''
        for word in re.findall(r'\S+\s*', m.group(1)) or ['']:
            if current and len(current) + len(word.rstrip()) > room:
                chunks.append(current)
                current = ''
            current += word
        chunks.append(current)
        if len(chunks) < 2:
            continue
        joined = ('"\n' + ' ' * column + '"').join(chunks)
        text = text[:quote] + '"' + joined + '"' + text[m.end(1) + 1:]
    return text


def c_unescape(s):
    return re.sub(r'\\(.)', lambda m: {'n': '\n', 't': '\t'}.get(m.group(1), m.group(1)), s)


def xml_escape(s):
    return (s.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
             .replace('"', '&quot;').replace("'", '&apos;'))


def xml_unescape(s):
    return (s.replace('&lt;', '<').replace('&gt;', '>').replace('&quot;', '"')
             .replace('&apos;', "'").replace('&amp;', '&'))


def find_lupdate(given):
    for candidate in [given, shutil.which('lupdate'), '/usr/lib/qt6/bin/lupdate']:
        if candidate and os.path.exists(candidate):
            return candidate
    sys.exit('i18n: lupdate not found (give --lupdate PATH)')


def refresh_ts(ts, lupdate, translate, root=ROOT):
    """Runs lupdate into ts and fills every source with its Russian; returns the sources without one."""
    dirs = []
    for d in SCAN_DIRS:
        folder = os.path.join(root, d)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if name.endswith(('.cpp', '.h')) and f'{d}/{name}' not in SHARE_FILES:
                dirs.append(os.path.join(folder, name))
    os.makedirs(os.path.dirname(ts), exist_ok=True)
    subprocess.run([lupdate, '-silent', '-no-obsolete', '-locations', 'none', '-I', os.path.join(root, 'src'),
                    '-source-language', 'en',
                    '-target-language', 'ru', *dirs, '-ts', ts], check=True)
    russian = {c_unescape(e): c_unescape(r) for r, e in translate.items()}
    with open(ts, encoding='utf-8') as f:
        data = f.read()
    missing = []

    def fill(m):
        source = xml_unescape(m.group(2))
        if source not in russian:
            missing.append(source)
            return m.group(0)
        return f'{m.group(1)}<translation>{xml_escape(russian[source])}</translation>'

    data = re.sub(r'(<source>(.*?)</source>\s*(?:<comment>.*?</comment>\s*)?)<translation[^>]*>.*?</translation>',
                  fill, data, flags=re.S)
    with open(ts, 'w', encoding='utf-8') as f:
        f.write(data)
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--check', action='store_true', help='change nothing, fail on any difference')
    parser.add_argument('--lupdate', help="Qt's lupdate (default: from PATH or /usr/lib/qt6/bin)")
    args = parser.parse_args()

    translate, keep, errors = parse_mapping(MAPPING)
    qobjects = qobject_classes()
    problems = list(errors)
    pending = []
    rewritten = 0
    for d in REWRITE_DIRS:
        folder = os.path.join(ROOT, d)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            relative = f'{d}/{name}'
            if not name.endswith(('.cpp', '.h')) or relative in SKIP_FILES:
                continue
            path = os.path.join(ROOT, relative)
            with open(path, encoding='utf-8') as f:
                old = f.read()
            new, found = rewrite_file(relative, old, translate, keep, qobjects)
            problems += found
            if new != old:
                rewritten += 1
                pending.append(relative)
                if not args.check:
                    with open(path, 'w', encoding='utf-8') as f:
                        f.write(new)

    lupdate = find_lupdate(args.lupdate)
    if args.check:
        with tempfile.TemporaryDirectory() as tmp:
            ts = os.path.join(tmp, 'check.ts')
            if os.path.exists(TS_FILE):
                shutil.copy(TS_FILE, ts)
            missing = refresh_ts(ts, lupdate, translate)
            with open(ts, encoding='utf-8') as f:
                wanted = f.read()
        current = open(TS_FILE, encoding='utf-8').read() if os.path.exists(TS_FILE) else ''
        if wanted != current:
            diff = difflib.unified_diff(current.splitlines(), wanted.splitlines(), 'committed', 'refreshed', lineterm='')
            problems.append('translations/razeve-chat_ru.ts is not what a refresh writes:\n' + '\n'.join(list(diff)[:40]))
        problems += [f'file to rewrite: {p}' for p in pending]
    else:
        missing = refresh_ts(TS_FILE, lupdate, translate)
        print(f'i18n: {rewritten} files rewritten, {len(translate)} texts translated, {len(keep)} kept as they are')
    problems += [f'no Russian for the source text "{m}"' for m in missing]
    if 'unfinished' in (open(TS_FILE, encoding='utf-8').read() if os.path.exists(TS_FILE) else '') and not missing:
        problems.append('translations/razeve-chat_ru.ts has unfinished entries')
    for p in problems:
        print('i18n: ' + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
