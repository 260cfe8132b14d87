#!/usr/bin/python3
"""Prints every cell of an .xlsx workbook as the spreadsheet sees it, one line each:
sheet, row, column (from 1), kind (n number, d date-time, s text), value, number format.
Before the cells of a sheet: "sheet", its name and its frozen cell."""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    print("\t".join(["sheet", sheet.title, str(sheet.freeze_panes)]))
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            if cell.is_date:
                kind, value = "d", cell.value.isoformat(sep=" ")
            elif isinstance(cell.value, (int, float)):
                kind, value = "n", repr(float(cell.value))
            else:
                kind, value = "s", str(cell.value)
            print("\t".join([sheet.title, str(cell.row), str(cell.column), kind, value, cell.number_format]))
