#!/usr/bin/env python3
"""Lists the user-interface texts (tr("...") and trq("...") calls in src/) that a .po
catalogue does not translate yet. Usage: tools/untranslated.py data/locale/de.po"""
import glob
import re
import sys


def strings(block):
    return ''.join(re.findall(r'"((?:[^"\\]|\\.)*)"', block))


def main():
    po_path = sys.argv[1] if len(sys.argv) > 1 else 'data/locale/de.po'
    po = open(po_path, encoding='utf-8').read()
    known = {strings(m.group(1)) for m in re.finditer(r'^msgid ((?:".*"\n?)+)', po, re.M)}
    missing = {}
    files = glob.glob('src/**/*.cpp', recursive=True) + glob.glob('src/**/*.h', recursive=True)
    for f in sorted(files):
        text = open(f, encoding='utf-8').read()
        for m in re.finditer(r'\b(?:tr|trq)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)', text):
            s = strings(m.group(1))
            if s and s not in known:
                missing.setdefault(s, f)
    for s, f in missing.items():
        print(f'{f}: "{s}"')
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
