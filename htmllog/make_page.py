#!/usr/bin/env python3
"""Makes a long activity log page for the benchmarks.

    htmllog/make_page.py EVENTS PAGE

PAGE is the page that teller writes in an empty folder for one event (its
head of 22 lines, one event of 17, the end lines); it becomes a page of
EVENTS such events, closed, with the line ends it had (LF or CR LF).
"""
import sys


def make_page(path, events):
    data = open(path, "rb").read()
    line_end = b"\r\n" if data.endswith(b"\r\n") else b"\n"
    lines = data.split(line_end)
    head = line_end.join(lines[:22]) + line_end
    event = line_end.join(lines[22:39]) + line_end
    with open(path, "wb") as page:
        page.write(head)
        for _ in range(events // 1000):
            page.write(event * 1000)
        page.write(event * (events % 1000) + b"</body>" + line_end + b"</html>" + line_end)


if __name__ == "__main__":
    make_page(sys.argv[2], int(sys.argv[1]))
