"""The desktop entry and the AppStream file carry each field a user reads in
English and in Chinese: one translation for every text, none left over."""
import configparser
import sys
import xml.etree.ElementTree as ET

LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def check_desktop(path):
    entry = configparser.ConfigParser(interpolation=None, strict=False)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    group = entry["Desktop Entry"]
    problems = []
    for key in ("Name", "GenericName", "Comment", "Keywords"):
        if not group.get(key):
            problems.append(f"{path}: no {key}")
        if not group.get(f"{key}[zh_CN]"):
            problems.append(f"{path}: {key} has no {key}[zh_CN]")
    return problems


def check_metainfo(path):
    root = ET.parse(path).getroot()
    problems = []

    # Each run of siblings with one tag: every English text is followed by its
    # Chinese one (AppStream's form for a translated paragraph or item).
    def walk(parent, where):
        children = list(parent)
        for i, child in enumerate(children):
            lang = child.get(LANG)
            if child.tag in ("name", "summary", "developer_name", "caption", "p", "li", "keyword"):
                if lang is None:
                    after = children[i + 1] if i + 1 < len(children) else None
                    translated = [c for c in children if c.tag == child.tag and c.get(LANG) == "zh-CN"]
                    if child.tag == "keyword":
                        if not translated:
                            problems.append(f"{path}: {where}/keyword has no zh-CN keywords")
                    elif after is None or after.tag != child.tag or after.get(LANG) != "zh-CN":
                        text = " ".join((child.text or "").split())[:50]
                        problems.append(f"{path}: {where}/{child.tag} \"{text}\" has no zh-CN beside it")
                elif lang != "zh-CN":
                    problems.append(f"{path}: {where}/{child.tag} in {lang}")
            walk(child, f"{where}/{child.tag}")

    walk(root, root.tag)
    return problems


problems = check_desktop(sys.argv[1]) + check_metainfo(sys.argv[2])
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
