#!/usr/bin/env bash
# Every text razeve-share prints (help, errors, the check's findings) has a Russian
# translation: lupdate reads the sources into a copy of translations/razeve-share_ru.ts, and
# no message may be left unfinished, empty, or without the %1 … and DIR of its source.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
lupdate="$(command -v lupdate || true)"
[ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate
[ -x "$lupdate" ] || { echo "SKIP: lupdate (Qt Linguist tools) is not installed"; exit 77; }
work="$(mktemp -d /tmp/razeve-ts.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp "$src/translations/razeve-share_ru.ts" "$work/ru.ts"
"$lupdate" -silent -locations none -no-obsolete "$src"/src/store/*.cpp "$src"/src/store/*/*.cpp "$src"/tools/razeve-share/*.cpp "$src"/tools/razeve-share/*.h \
  -ts "$work/ru.ts" >/dev/null 2>&1
python3 - "$work/ru.ts" <<'PY'
import re, sys, xml.etree.ElementTree as ET
bad = []
for context in ET.parse(sys.argv[1]).getroot():
    for m in context.findall("message"):
        source = m.findtext("source") or ""
        t = m.find("translation")
        text = (t.text or "") if t is not None else ""
        kind = t.get("type", "") if t is not None else "missing"
        if kind or not text.strip():
            bad.append(f"untranslated ({kind or 'empty'}): {source[:70]!r}")
        elif sorted(set(re.findall(r"%\d+", source))) != sorted(set(re.findall(r"%\d+", text))):
            bad.append(f"placeholders differ: {source[:70]!r}")
        elif len(re.findall(r"\bDIR\b", source)) != len(re.findall(r"\bDIR\b", text)):
            bad.append(f"the word DIR differs: {source[:70]!r}")
for line in bad:
    print("FAIL:", line)
sys.exit(1 if bad else 0)
PY
echo "every razeve-share text is translated"
