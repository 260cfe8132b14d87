#!/usr/bin/env python3
"""The processing road written as a plain script, the yardstick of the `process/road` cases.

    scripted_processing.py DOCUMENT.lgx WORKBOOK.xls DATABASE.db

The same steps as `lg4c-downloader process` up to its workbook: parse the saved document into a
DOM tree, insert its records into a SQLite table in one transaction and read them back in time
order, cook every output of the five ports with numpy (bit fields, calibration polynomials,
accumulated counts, validity by range) and write the workbook with xlwt: a "Processed" sheet of
texts (the time and every value with its decimals, "***" for an invalid one) and an "Unprocessed"
sheet of the time text and the raw channels as numbers, three header rows, the data continuing
on further sheets after 65,533 rows. The calibrations are stand-ins of the same amount of work,
not the sensor library's: the script is a measure of time, not of values.
"""
import datetime
import os
import sqlite3
import sys
import xml.dom.minidom

import numpy as np
import xlwt

ORVA_EPOCH = 946684800  # logger seconds count from 2000-01-01
HEADER_ROWS = 3
ROWS_PER_SHEET = 65536 - HEADER_ROWS


def read_document(path):
    dom = xml.dom.minidom.parse(path)
    ports = [(p.getAttribute("number"), p.getAttribute("sensor")) for p in dom.getElementsByTagName("Port")]
    data = dom.getElementsByTagName("Data")[0]
    text = "".join(node.data for node in data.childNodes if node.nodeType == node.TEXT_NODE)
    records = [tuple(int(field) for field in line.split(",")) for line in text.split()]
    return ports, records


def through_database(records, path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE raw (time INTEGER PRIMARY KEY, ch1 INTEGER, ch2 INTEGER, ch3 INTEGER, ch4 INTEGER,"
               " ch5 INTEGER, displaytime INTEGER)")
    with db:
        db.executemany("INSERT INTO raw VALUES (?, ?, ?, ?, ?, ?, ?)", (r + (r[0],) for r in records))
    rows = db.execute("SELECT time, ch1, ch2, ch3, ch4, ch5, displaytime FROM raw ORDER BY time").fetchall()
    db.close()
    os.remove(path)
    return np.array(rows, dtype=np.int64)


def bits(channel, first, last):
    return (channel >> first) & ((1 << (last - first + 1)) - 1)


def in_range(values, low, high):
    return (values >= low) & (values <= high)


def cook(raw):
    """(decimals, values, valid) of every output column, port after port."""
    kt3, tpx, rain, rhq, srx = (raw[:, c].astype(np.int64) for c in range(1, 6))
    outputs = []
    dielectric = bits(kt3, 0, 11).astype(float) / 50.0
    vwc = 100 * (4.3e-6 * dielectric**3 - 5.5e-4 * dielectric**2 + 2.92e-2 * dielectric - 5.3e-2)
    outputs.append((2, vwc, in_range(vwc, 0, 100)))
    temperature = np.where(bits(kt3, 22, 31) > 900, (900 + 5 * (bits(kt3, 22, 31) - 900) - 400) / 10.0,
                           (bits(kt3, 22, 31) - 400) / 10.0)
    outputs.append((1, temperature, in_range(temperature, -40, 60)))
    ec = np.where(bits(kt3, 12, 21) > 700, 700 + 5 * (bits(kt3, 12, 21) - 700), bits(kt3, 12, 21)) / 100.0
    outputs.append((2, ec, in_range(ec, 0, 23)))
    millivolts = tpx * 2500.0 / 4096.0
    air = 3.3e-9 * millivolts**3 - 1.2e-5 * millivolts**2 + 5.8e-2 * millivolts - 39.2
    outputs.append((1, air, in_range(air, -40, 80)))
    counts = np.diff(rain, prepend=rain[:1])
    precipitation = np.where(counts >= 0, counts, 0) * 0.01
    outputs.append((3, precipitation, in_range(counts, 0, 1000)))
    rh_temperature = bits(rhq, 0, 11) * 0.1 - 40
    outputs.append((1, rh_temperature, in_range(rh_temperature, -40, 80)))
    activity = np.clip(bits(rhq, 12, 23) * 0.001, 0, 1)
    outputs.append((2, activity, in_range(bits(rhq, 12, 23), 0, 1000)))
    solar = srx * 1.5
    outputs.append((2, solar, in_range(solar, 0, 1750)))
    return outputs


def time_texts(raw):
    epoch = datetime.datetime(1970, 1, 1)
    return [(epoch + datetime.timedelta(seconds=int(t) + ORVA_EPOCH)).strftime("%d %b %Y %I:%M %p")
            for t in raw[:, 6]]


def value_texts(outputs):
    columns = []
    for decimals, values, valid in outputs:
        pattern = "%." + str(decimals) + "f"
        columns.append([pattern % v if ok else "***" for v, ok in zip(values.tolist(), valid.tolist())])
    return columns


def sheet_series(book, name, headers, count, bold):
    sheets = []
    for n in range(max(1, (count + ROWS_PER_SHEET - 1) // ROWS_PER_SHEET)):
        sheet = book.add_sheet(name if n == 0 else "%s (%d)" % (name, n + 1))
        sheet.set_panes_frozen(True)
        sheet.set_horz_split_pos(HEADER_ROWS)
        sheet.col(0).width = 16 * 290
        for r, row in enumerate(headers):
            for c, text in enumerate(row):
                sheet.write(r, c, text, bold)
        sheets.append(sheet)
    return sheets


def write_workbook(path, ports, raw, outputs):
    count = len(raw)
    book = xlwt.Workbook(encoding="utf-8")
    bold = xlwt.easyxf("font: bold on")
    name = os.path.basename(path)
    lead = [name, "%d records" % count, "Measurement Time"]
    per_port = [3, 1, 1, 2, 1]
    processed_header = [[lead[0]], [lead[1]], [lead[2]]]
    for (number, sensor), n in zip(ports, per_port):
        for _ in range(n):
            processed_header[0].append("Port " + number)
            processed_header[1].append(sensor)
            processed_header[2].append("unit")
    raw_header = [[lead[0]] + ["Port %s (raw)" % n for n, _ in ports], [lead[1]] + [s for _, s in ports],
                  [lead[2]] + ["Unprocessed"] * len(ports)]
    times = time_texts(raw)
    columns = value_texts(outputs)
    processed = sheet_series(book, "Processed", processed_header, count, bold)
    unprocessed = sheet_series(book, "Unprocessed", raw_header, count, bold)
    channels = raw[:, 1:6].tolist()
    for i in range(count):
        sheet, row = processed[i // ROWS_PER_SHEET], HEADER_ROWS + i % ROWS_PER_SHEET
        sheet.write(row, 0, times[i])
        for c, column in enumerate(columns):
            sheet.write(row, c + 1, column[i])
        sheet, row = unprocessed[i // ROWS_PER_SHEET], HEADER_ROWS + i % ROWS_PER_SHEET
        sheet.write(row, 0, times[i])
        for c, value in enumerate(channels[i]):
            sheet.write(row, c + 1, value)
    book.save(path)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    document, workbook, database = sys.argv[1:]
    ports, records = read_document(document)
    raw = through_database(records, database)
    write_workbook(workbook, ports, raw, cook(raw))


if __name__ == "__main__":
    main()
