#!/usr/bin/env python3
"""Writes calendar_table.csv: moments of years 1 to 4000 with their UTC
civil date and time, and the length of each year's February, all from
Python's own calendar (datetime), for the sky page's calendar tests.

Each year gives two rows: 1 March 00:00 (the day after February ends) and a
moment drawn from a fixed-seed generator, so that every month, day, hour and
minute comes up. Run it again to get the same file:

    python3 tests/skypage/make_calendar_table.py
"""

import calendar
import datetime
import os
import random

EPOCH = datetime.datetime(1970, 1, 1)
MS = datetime.timedelta(milliseconds=1)


def row(moment):
    ms = (moment - EPOCH) // MS
    february = calendar.monthrange(moment.year, 2)[1]
    return f"{ms},{moment.year},{moment.month},{moment.day},{moment.hour},{moment.minute},{february}\n"


def main():
    generator = random.Random(31)
    lines = ["ms,year,month,day,hour,minute,february\n"]

    for year in range(1, 4001):
        lines.append(row(datetime.datetime(year, 3, 1)))
        month = generator.randint(1, 12)
        day = generator.randint(1, calendar.monthrange(year, month)[1])
        moment = datetime.datetime(year, month, day, generator.randint(0, 23), generator.randint(0, 59),
                                   generator.randint(0, 59), generator.randint(0, 999) * 1000)
        lines.append(row(moment))

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "calendar_table.csv")
    with open(path, "w", newline="\n") as out:
        out.writelines(lines)


if __name__ == "__main__":
    main()
