#!/usr/bin/python3
# Reads a tab-separated text file with Python's csv module (tab delimiter, '"' as the text
# delimiter, quotes doubled inside a quoted value) and prints its records as a JSON list of
# lists, line breaks inside values kept as they are.
import csv
import json
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps([row for row in csv.reader(f, delimiter="\t")]))
