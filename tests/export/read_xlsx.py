#!/usr/bin/python3
# Reads a workbook with openpyxl and prints what the export tests check, as JSON: the sheet
# names, and for the first sheet its dimensions, every cell's value (dates as ISO text) and
# number format, and the widths of the columns that have one.
import datetime
import json
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cells = {}
for row in ws.iter_rows():
    for c in row:
        v = c.value
        if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
            v = v.isoformat()
        cells[c.coordinate] = {"v": v, "f": c.number_format, "t": c.data_type}
widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
print(json.dumps({"sheets": wb.sheetnames, "max_row": ws.max_row, "max_column": ws.max_column,
                  "cells": cells, "widths": widths}))
