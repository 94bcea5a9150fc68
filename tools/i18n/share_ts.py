#!/usr/bin/env python3
"""Refreshes translations/razeve-share_ru.ts from the store and the installation tool, and gives every
store text it lacks the Russian the client already has (translations/razeve-chat_ru.ts): the store's
messages read the same in both programs. Run from the repository root after tools/i18n/i18n.py."""
import xml.etree.ElementTree as ET, subprocess, glob
subprocess.run(['/usr/lib/qt6/bin/lupdate','-silent','-locations','none','-no-obsolete',*glob.glob('src/store/**/*.cpp', recursive=True),*glob.glob('tools/razeve-share/*.cpp'),*glob.glob('tools/razeve-share/*.h'),'-ts','translations/razeve-share_ru.ts'],check=True,stderr=subprocess.DEVNULL)
chat = {}
for ctx in ET.parse('translations/razeve-chat_ru.ts').getroot():
    name = ctx.findtext('name')
    for m in ctx.findall('message'):
        t = m.find('translation')
        if t is not None and t.text and not t.get('type'):
            chat[(name, m.findtext('source'))] = t.text
tree = ET.parse('translations/razeve-share_ru.ts'); root = tree.getroot()
filled = missing = 0
for ctx in root:
    name = ctx.findtext('name')
    for m in ctx.findall('message'):
        t = m.find('translation')
        if t is not None and t.get('type') == 'unfinished':
            key = (name, m.findtext('source'))
            if key in chat:
                t.text = chat[key]; del t.attrib['type']; filled += 1
            else:
                missing += 1; print('missing', key)
tree.write('translations/razeve-share_ru.ts', encoding='utf-8', xml_declaration=True)
subprocess.run(['/usr/lib/qt6/bin/lupdate','-silent','-locations','none','-no-obsolete',*glob.glob('src/store/**/*.cpp', recursive=True),*glob.glob('tools/razeve-share/*.cpp'),*glob.glob('tools/razeve-share/*.h'),'-ts','translations/razeve-share_ru.ts'],check=True,stderr=subprocess.DEVNULL)
print('filled', filled, 'missing', missing)
