"""Long listings of ryxhost on accounts downloaded from the loopback test
service: the aligned table takes its columns from the header and the first
50 rows and prints later rows as they come, a later cell wider than its
column printed whole; a reader that stops after a few lines (`| head -n 3`)
ends a long listing cleanly; a listing whose reader stops reading for a
while keeps no other program waiting for the account file.

    python3 host_listings_test.py PATH_TO_RYXHOST
"""

import fcntl
import struct
import subprocess
import termios
import time

import host_test_support as support
from host_test_support import HostCase

# The rows the aligned table measures before it starts printing.
SAMPLE_ROWS = 50
INTERVAL = "20240101-20240131"


def aligned(rows):
    """|rows| (the header first) as the aligned table lays them out: widths
    from the header and the first SAMPLE_ROWS rows, columns two spaces
    apart; a wider cell pushes the next one to two spaces after it, and the
    cells after that go back to their columns where they can."""
    widths = []
    for row in rows[:SAMPLE_ROWS + 1]:
        widths += [0] * (len(row) - len(widths))
        for c, cell in enumerate(row):
            widths[c] = max(widths[c], len(cell))
    lines = []
    for row in rows:
        line, column_start = "", 0
        for c, cell in enumerate(row):
            if c:
                column_start += widths[c - 1] + 2
                line += " " * (max(column_start, len(line) + 2) - len(line))
            line += cell
        lines.append(line)
    return "".join(line + "\n" for line in lines)


class WideLaterRowsTest(HostCase):
    """One ad group of 120 keywords, "kw 1-1-1" to "kw 1-1-120": the texts
    past the 99th are wider than any in the first 50 rows."""
    LOGIN, PASSWORD = "wide@example.com", "wide-pw"
    CUSTOMER = 4300
    SHAPE = {"customer_id": 4300, "login": "wide@example.com", "password": "wide-pw",
             "campaigns": 1, "ad_groups": 1, "keywords": 120, "websites": 0, "text_ads": 1,
             "negatives": 0}

    def test_later_rows_keep_the_columns_of_the_first_screen(self):
        for args in (("grid", "keywords"), ("grid", "keywords", "--properties"),
                     ("stats", INTERVAL, "--tab", "keywords")):
            with self.subTest(args=args):
                shown = self.ok(*args)
                rows = [line.split("\t") for line in self.ok(*args, "--tsv").splitlines()]
                self.assertEqual(len(rows), 121)
                self.assertEqual(shown, aligned(rows))

    def test_a_wider_cell_is_printed_whole_and_the_columns_come_back(self):
        lines = self.ok("grid", "keywords").splitlines()
        header, first, wide = lines[0], lines[1], lines[118]
        self.assertIn("  kw 1-1-118  Broad", wide)
        # Within the sample every column is as wide as its widest cell.
        self.assertIn("  kw 1-1-1   Broad", first)
        for name, cell in (("maxcpc", "1.00"), ("status", "Active")):
            self.assertEqual(wide.index(cell), header.index(name), (header, wide))


class ReaderThatStopsTest(HostCase):
    """4,800 keywords: each listing is far beyond a pipe's buffer."""
    LOGIN, PASSWORD = "stops@example.com", "stops-pw"
    CUSTOMER = 4301
    SHAPE = {"customer_id": 4301, "login": "stops@example.com", "password": "stops-pw",
             "campaigns": 2, "ad_groups": 4, "keywords": 600, "websites": 0, "text_ads": 1,
             "negatives": 0}
    DEADLINE = 120

    def head_of(self, args, lines=3):
        """Runs `ryxhost ARGS | head -n LINES`; returns what head printed, the
        host's exit status and its standard error."""
        command, environment = support.host_command(self.profile, args, self.endpoint,
                                                    self.PASSWORD)
        host = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        head = subprocess.Popen(["head", "-n", str(lines)], stdin=host.stdout,
                                stdout=subprocess.PIPE)
        host.stdout.close()
        try:
            shown, _ = head.communicate(timeout=self.DEADLINE)
            status = host.wait(timeout=self.DEADLINE)
            err = host.stderr.read().decode()
        finally:
            for process in (head, host):
                if process.poll() is None:
                    process.kill()
                    process.wait()
            host.stderr.close()
        return shown.decode(), status, err

    def test_head_ends_a_long_listing_cleanly(self):
        for args in (("grid", "keywords"), ("grid", "keywords", "--tsv"),
                     ("grid", "keywords", "--properties"),
                     ("stats", INTERVAL, "--tab", "keywords"),
                     ("stats", INTERVAL, "--tab", "keywords", "--tsv")):
            with self.subTest(args=args):
                shown, status, err = self.head_of(args)
                lines = shown.splitlines()
                self.assertEqual(len(lines), 3, shown)
                self.assertTrue(lines[0].startswith("id"), lines[0])
                # The campaigns download side by side, so which keyword
                # comes second is the whole listing's to say.
                self.assertEqual(lines, self.ok(*args).splitlines()[:3])
                self.assertRegex(lines[2], r"kw \d-\d-\d+")
                self.assertEqual((status, err), (141, ""))



class ReaderThatWaitsTest(HostCase):
    """4,800 keywords: a --tsv listing fills a pipe's buffer many times."""
    LOGIN, PASSWORD = "waits@example.com", "waits-pw"
    CUSTOMER = 4302
    SHAPE = {"customer_id": 4302, "login": "waits@example.com", "password": "waits-pw",
             "campaigns": 2, "ad_groups": 4, "keywords": 600, "websites": 0, "text_ads": 1,
             "negatives": 0}
    DEADLINE = 60
    # Bytes in the pipe when its reader has stopped taking them: the
    # listing then waits to write.
    FULL_PIPE = 60000

    def test_an_edit_goes_through_while_the_listings_reader_waits(self):
        command, environment = support.host_command(
            self.profile, ("grid", "keywords", "--tsv"), self.endpoint, self.PASSWORD)
        host = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        try:
            deadline = time.monotonic() + self.DEADLINE
            waiting = 0
            while waiting < self.FULL_PIPE and time.monotonic() < deadline:
                if host.poll() is not None:
                    break
                time.sleep(0.01)
                waiting = struct.unpack("i", fcntl.ioctl(host.stdout, termios.FIONREAD,
                                                         b"\0\0\0\0"))[0]
            self.assertGreaterEqual(waiting, self.FULL_PIPE)
            self.assertIsNone(host.poll())
            # Past the store's busy wait had the listing kept its read.
            edit = self.run_host("edit", "keyword", "4800", "text=written meanwhile")
            self.assertEqual(edit.returncode, 0, edit.stderr)
            listed, err = host.communicate(timeout=self.DEADLINE)
            self.assertEqual((host.returncode, err.decode()), (0, ""))
            self.assertEqual(len(listed.decode().splitlines()), 4801)
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
            host.stdout.close()
            host.stderr.close()
        self.assertIn("written meanwhile", self.ok("grid", "keywords", "--tsv"))

if __name__ == "__main__":
    support.main()
