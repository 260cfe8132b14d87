"""Dumps a workbook as xlrd reads it, one item per line, for the table tests.

S name nrows ncols frozen horz_split vert_split ordered   (ordered: cell records by row, then column)
W column width
X xf font bold pattern pattern_colour background_colour horizontal vertical wrap left right top bottom format
C row column type value xf      (value as JSON; dates as Y-M-D h:m:s)
"""
import json
import os
import struct
import sys

import xlrd
from xlrd import compdoc

CELL_RECORDS = {0x00FD, 0x0203, 0x027E, 0x0201, 0x0204, 0x00BD, 0x00BE}


def cells_in_order(stream, offset):
    """Whether the sheet's cell records come in strictly increasing (row, column) order."""
    last = None
    while offset + 4 <= len(stream):
        kind, length = struct.unpack_from("<HH", stream, offset)
        if kind == 0x000A:
            return True
        if kind in CELL_RECORDS:
            key = struct.unpack_from("<HH", stream, offset + 4)
            if last is not None and key <= last:
                return False
            last = key
        offset += 4 + length
    return False


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)
    with open(path, "rb") as f, open(os.devnull, "w") as quiet:
        stream = compdoc.CompDoc(f.read(), logfile=quiet).get_named_stream("Workbook")
    out = []
    for index, xf in enumerate(book.xf_list):
        font = book.font_list[xf.font_index]
        bg, al, br = xf.background, xf.alignment, xf.border
        fmt = book.format_map[xf.format_key].format_str if xf.format_key in book.format_map else ""
        out.append("\t".join(str(v) for v in (
            "X", index, font.name, font.bold, bg.fill_pattern, bg.pattern_colour_index, bg.background_colour_index,
            al.hor_align, al.vert_align, al.text_wrapped, br.left_line_style, br.right_line_style,
            br.top_line_style, br.bottom_line_style, json.dumps(fmt, ensure_ascii=False))))
    for index, sheet in enumerate(book.sheets()):
        out.append("\t".join(str(v) for v in (
            "S", json.dumps(sheet.name, ensure_ascii=False), sheet.nrows, sheet.ncols, sheet.panes_are_frozen,
            sheet.horz_split_pos, sheet.vert_split_pos, cells_in_order(stream, book._sh_abs_posn[index] - book.base))))
        for column, info in sorted(sheet.colinfo_map.items()):
            out.append("W\t%d\t%d" % (column, info.width))
        for row in range(sheet.nrows):
            for column in range(sheet.row_len(row)):
                cell = sheet.cell(row, column)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                if cell.ctype == xlrd.XL_CELL_DATE:
                    value = "%04d-%02d-%02d %02d:%02d:%02d" % xlrd.xldate_as_tuple(cell.value, book.datemode)
                else:
                    value = json.dumps(cell.value, ensure_ascii=False)
                out.append("C\t%d\t%d\t%d\t%s\t%d" % (row, column, cell.ctype, value, cell.xf_index))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
