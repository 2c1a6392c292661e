"""The server's clock: it stamps the Date header of every answer and each
entry of the change log, so that a client's "since" and the changes it must
see come from one time line.

By default it is the system's time. Set it to start at a given time and run
on from there (`rate` seconds per real second, 0 to stand still), or move it
forward by a number of seconds.
"""

import email.utils
import threading
import time


class ServerClock:
    def __init__(self):
        self._lock = threading.Lock()
        self.reset()

    def reset(self):
        with self._lock:
            self._start = None     # None: the system's time
            self._real_start = 0.0
            self._rate = 1.0

    def set(self, start, rate=1.0):
        if not isinstance(start, (int, float)) or isinstance(start, bool) or start < 0:
            raise ValueError("clock is seconds since 1970, not negative")
        if not isinstance(rate, (int, float)) or isinstance(rate, bool) or rate < 0:
            raise ValueError("rate is a number, not negative")
        with self._lock:
            self._start = float(start)
            self._real_start = time.monotonic()
            self._rate = float(rate)

    def advance(self, seconds):
        if not isinstance(seconds, (int, float)) or isinstance(seconds, bool) or seconds < 0:
            raise ValueError("advance is a number of seconds, not negative")
        with self._lock:
            if self._start is None:
                self._start = time.time()
                self._real_start = time.monotonic()
            self._start += float(seconds)

    def now(self):
        with self._lock:
            if self._start is None:
                return time.time()
            return self._start + (time.monotonic() - self._real_start) * self._rate

    def http_date(self):
        return email.utils.formatdate(self.now(), usegmt=True)
