#!/usr/bin/env python3
"""Packs the help book sources of assets/help/ into assets/LG4CDownloader.htb (a zip archive).

Run it after changing a page: python3 tools/make-help-book.py
"""
import pathlib
import zipfile

root = pathlib.Path(__file__).resolve().parent.parent / "assets"
with zipfile.ZipFile(root / "LG4CDownloader.htb", "w", zipfile.ZIP_DEFLATED) as book:
    for page in sorted((root / "help").iterdir()):
        # A fixed time stamp keeps the archive the same from one run to the next.
        info = zipfile.ZipInfo(page.name, date_time=(2020, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        book.writestr(info, page.read_bytes())
