#!/usr/bin/env python3
"""Reads an exported grid with readers that owe nothing to our writers (Python's csv, html.parser
and ElementTree, and openpyxl for .xlsx) and prints what they see as JSON:

  {"rows": [{"kind": "header"|"group"|"data", "depth": n, "bold": b, "cells": [[type, text], ...]}],
   "autofilter": "A1:F8" or null, "sheet": name or null}

A cell's type is the reader's own: "text" where the format has no types, else the format's type
("Number", "DateTime", ...; openpyxl's data types "s", "n", "b", "d", "f"). Usage:
read_grid_export.py FORMAT FILE, FORMAT one of txt csv html xml xls xlsx."""

import csv
import html.parser
import io
import json
import sys
import xml.etree.ElementTree as ET


def text_rows(path, delimiter):
    with open(path, encoding="utf-8-sig", newline="") as f:
        data = f.read()
    rows = []
    for i, fields in enumerate(csv.reader(io.StringIO(data, newline=""), delimiter=delimiter)):
        depth = 0
        if delimiter == "\t":
            # A group row of the text format is indented by a tab per depth: empty fields first.
            while depth < len(fields) - 1 and fields[depth] == "":
                depth += 1
            fields = fields[depth:]
        kind = "header" if i == 0 else "data"
        rows.append({"kind": kind, "depth": depth, "bold": False, "cells": [["text", f] for f in fields]})
    return {"rows": rows, "autofilter": None, "sheet": None}


class TableParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.cell = None
        self.in_head = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "thead":
            self.in_head = True
        elif tag == "tr":
            kind = "header" if self.in_head else ("group" if attrs.get("class") == "group" else "data")
            self.rows.append({"kind": kind, "depth": 0, "bold": False, "cells": []})
        elif tag in ("td", "th"):
            style = attrs.get("style") or ""
            if "padding-left:" in style and not self.rows[-1]["cells"]:
                self.rows[-1]["depth"] = int(style.split("padding-left:")[1].split("px")[0]) // 16
            self.cell = [tag, ""]
        elif tag == "script":
            raise SystemExit("a script element reached the document")

    def handle_endtag(self, tag):
        if tag == "thead":
            self.in_head = False
        elif tag in ("td", "th") and self.cell is not None:
            self.rows[-1]["cells"].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[1] += data


def html_rows(path):
    parser = TableParser()
    with open(path, encoding="utf-8") as f:
        parser.feed(f.read())
    return {"rows": parser.rows, "autofilter": None, "sheet": None}


def xml_rows(path):
    root = ET.parse(path).getroot()
    rows = [{"kind": "header", "depth": 0, "bold": False,
             "cells": [[c.get("Kind"), c.get("Caption")] for c in root.find("Columns")]}]

    def walk(element, depth):
        for child in element:
            if child.tag == "Group":
                rows.append({"kind": "group", "depth": depth, "bold": False,
                             "cells": [["text", child.get("Caption")]]})
                walk(child, depth + 1)
            elif child.tag == "Row":
                rows.append({"kind": "data", "depth": depth, "bold": False,
                             "cells": [[c.get("Kind"), c.text or ""] for c in child]})

    walk(root.find("Rows"), 0)
    return {"rows": rows, "autofilter": None, "sheet": root.get("Title")}


def xls_rows(path):
    ss = "{urn:schemas-microsoft-com:office:spreadsheet}"
    x = "{urn:schemas-microsoft-com:office:excel}"
    root = ET.parse(path).getroot()
    sheet = root.find(ss + "Worksheet")
    rows = []
    for i, row in enumerate(sheet.find(ss + "Table").findall(ss + "Row")):
        cells = []
        for cell in row.findall(ss + "Cell"):
            data = cell.find(ss + "Data")
            cells.append(["Null", ""] if data is None else [data.get(ss + "Type"), data.text or ""])
        bold = row.get(ss + "StyleID") == "Bold"
        kind = "header" if i == 0 else ("group" if bold else "data")
        rows.append({"kind": kind, "depth": 0, "bold": bold, "cells": cells})
    autofilter = sheet.find(x + "AutoFilter")
    return {"rows": rows, "autofilter": None if autofilter is None else autofilter.get(x + "Range"),
            "sheet": sheet.get(ss + "Name")}


def xlsx_rows(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows = []
    for r, row in enumerate(sheet.iter_rows(), start=1):
        cells = []
        for cell in row:
            value = cell.value
            if value is None:
                cells.append(["Null", ""])
                continue
            if cell.is_date:
                cells.append(["d", value.isoformat(sep=" ") + "|" + cell.number_format])
            elif isinstance(value, bool):
                cells.append(["b", "true" if value else "false"])
            else:
                cells.append([cell.data_type, str(value)])
        while cells and cells[-1][0] == "Null":
            cells.pop()
        bold = bool(row[0].font and row[0].font.b)
        level = sheet.row_dimensions[r].outline_level or 0
        kind = "header" if r == 1 else ("group" if bold else "data")
        rows.append({"kind": kind, "depth": level, "bold": bold, "cells": cells})
    return {"rows": rows, "autofilter": sheet.auto_filter.ref, "sheet": sheet.title}


def main():
    fmt, path = sys.argv[1], sys.argv[2]
    readers = {"txt": lambda p: text_rows(p, "\t"), "csv": lambda p: text_rows(p, ","), "html": html_rows,
               "xml": xml_rows, "xls": xls_rows, "xlsx": xlsx_rows}
    json.dump(readers[fmt](path), sys.stdout, ensure_ascii=False)


main()
