"""What the host's command tests share: running ryxhost on a profile, a
loopback test service seeded for each test with a profile downloaded from
it, and an account stored in a profile's main store as a download stores it,
so that commands which need a stored account run without one.
"""

import contextlib
import fcntl
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse


def store_account(store, customer_id, login, lun="", description="", last_download=0):
    """Adds the account row and its login to main store file |store| (which
    must exist); returns (login id, account id)."""
    db = sqlite3.connect(store)
    try:
        with db:
            cur = db.execute("insert into Accounts (customerId, description, companyName, "
                             "hasUpdates, lastDownload, currentStatsInterval) "
                             "values (?, ?, '', 0, ?, -1)",
                             (customer_id, description, last_download))
            account_id = cur.lastrowid
            cur = db.execute("insert into AccountLogins (localAccountId, accountEmail, lunEmail) "
                             "values (?, ?, ?)", (account_id, login, lun))
            return cur.lastrowid, account_id
    finally:
        db.close()



HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "testing", "fake_service"))
from tests.support import Server  # noqa: E402

# The host binary under test; each test file's main sets it from argv.
RYXHOST = None
# This run's share of the rows of a long table, as (index, count): CTest
# runs such a file as several tests of its own, side by side.
SHARD = (0, 1)
# The test that runs now, for shard()'s check.
RUNNING = None


def take_shard(argv):
    """The (index, count) of a "--shard I/N" in |argv|, taken out of it;
    (0, 1) without one."""
    if "--shard" not in argv:
        return 0, 1
    at = argv.index("--shard")
    index, count = (int(part) for part in argv[at + 1].split("/"))
    del argv[at:at + 2]
    if not 0 <= index < count:
        raise SystemExit("--shard I/N wants 0 <= I < N")
    return index, count


def table(test):
    """Marks a test whose rows shard() splits among the shards of its file;
    each of the file's other tests runs whole in one shard."""
    test.sharded_rows = True
    return test


def shard(rows):
    """This run's rows of |rows|: every N-th from the I-th, for a test marked
    with table()."""
    # Any other test runs in one shard alone: the rest of its rows would
    # never run.
    if RUNNING is not None and not is_table(RUNNING):
        raise AssertionError("%s takes a shard of its rows but is not marked as a table"
                             % RUNNING.id())
    index, count = SHARD
    return [row for number, row in enumerate(rows) if number % count == index]


def is_table(test):
    method = getattr(test, getattr(test, "_testMethodName", ""), None)
    return getattr(method, "sharded_rows", False)


def tests_of(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from tests_of(test)
        else:
            yield test


def only_in_shard(suite):
    """The tests of |suite| that run in this shard: every table, whose rows
    shard() splits, and every N-th of the others, from the I-th."""
    index, count = SHARD
    kept = unittest.TestSuite()
    others = 0
    for test in tests_of(suite):
        if is_table(test):
            kept.addTest(test)
            continue
        if others % count == index:
            kept.addTest(test)
        others += 1
    return kept


def main():
    """Runs the calling file's tests with the host binary named first on the
    command line, and a "--shard I/N" anywhere after it."""
    global RYXHOST, SHARD
    RYXHOST = os.path.abspath(sys.argv.pop(1))
    SHARD = take_shard(sys.argv)
    ShardProgram(module="__main__", testRunner=ShardRunner)


class ShardProgram(unittest.TestProgram):
    """unittest's main over this shard's tests."""

    def createTests(self, *args, **kwargs):
        super().createTests(*args, **kwargs)
        if SHARD[1] > 1:
            self.test = only_in_shard(self.test)


class ShardResult(unittest.TextTestResult):
    def startTest(self, test):
        global RUNNING
        RUNNING = test
        super().startTest(test)

    def stopTest(self, test):
        global RUNNING
        RUNNING = None
        super().stopTest(test)


class ShardRunner(unittest.TextTestRunner):
    resultclass = ShardResult


# The host's lines for a store file locked past the store's busy wait: by a
# download or an upload, whose mark shows it, and by any other program.
BEING_WRITTEN = "the account is being written by a download; try again when it ends"
BEING_UPLOADED = "the account is being written by an upload; try again when it ends"
BUSY_ELSEWHERE = "account file is busy: another program is writing it"


@contextlib.contextmanager
def download_mark(account_file):
    """Holds, for the block, the mark a running download keeps beside
    |account_file|: its "-download" file under an exclusive open-file lock
    of the whole file (struct flock: type, whence, start, length, pid)."""
    path = account_file + "-download"
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o600)
    try:
        whole_file = struct.pack("@hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
        fcntl.fcntl(fd, fcntl.F_OFD_SETLK, whole_file)
        yield path
    finally:
        os.close(fd)
        if os.path.exists(path):
            os.unlink(path)


def open_account_file(path):
    """Opens an account file with the store's collation, which its indexes
    name."""
    db = sqlite3.connect(path)
    db.create_collation("_UTF8_INSENSITIVE",
                        lambda a, b: (a.lower() > b.lower()) - (a.lower() < b.lower()))
    return db


def host_environment(password=None, env=None):
    """The environment ryxhost runs in: the password in RYX_PASSWORD, |env|
    added, no password or crash point inherited."""
    environment = dict(os.environ)
    environment.pop("RYX_CRASH_POINT", None)
    environment.pop("RYX_PASSWORD", None)
    if password is not None:
        environment["RYX_PASSWORD"] = password
    environment.update(env or {})
    return environment


def host_command(profile, args, endpoint=None, password=None, env=None):
    """The command line and the environment (host_environment) that run
    ryxhost on |profile| with |args|. Without |endpoint| the host is given
    none."""
    command = [RYXHOST, "--profile", profile]
    if endpoint:
        command += ["--endpoint", endpoint]
    return command + list(args), host_environment(password, env)


def run_bare(args, timeout=60):
    """Runs ryxhost with |args| alone, no profile or endpoint added, and
    returns the finished process; standard input is closed."""
    return subprocess.run([RYXHOST] + list(args), env=host_environment(), capture_output=True,
                          text=True, timeout=timeout, stdin=subprocess.DEVNULL)


def run_host(profile, args, endpoint=None, password=None, env=None, timeout=120):
    """Runs ryxhost on |profile| with |args| and returns the finished process.
    Standard input is closed, so nothing it asks is answered; every run has
    |timeout| seconds."""
    command, environment = host_command(profile, args, endpoint, password, env)
    return subprocess.run(command, env=environment, capture_output=True,
                          text=True, timeout=timeout, stdin=subprocess.DEVNULL,
                          start_new_session=True)


def start_host(profile, args, endpoint=None, password=None, env=None, **popen):
    """Starts ryxhost on |profile| with |args|, as run_host runs it, and
    returns the running process; |popen| goes to subprocess.Popen (where its
    output goes). The caller waits for it with a deadline and kills it if
    it outlives the test."""
    command, environment = host_command(profile, args, endpoint, password, env)
    return subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                            start_new_session=True, **popen)


class HostCase(unittest.TestCase):
    """A test class with one loopback test service for the class, seeded
    afresh with SHAPE for each test, and a profile downloaded from it.

    Subclasses set LOGIN, PASSWORD, CUSTOMER and SHAPE (a /seed_shape body)
    or SEED (a /seed body, for several accounts); DOWNLOAD = False leaves
    the new profile empty. ENDPOINT, an address no service answers at, is
    for tests whose commands never reach the network: with it no service
    is started, and the store files are named after it."""

    LOGIN = PASSWORD = SHAPE = SEED = ENDPOINT = None
    CUSTOMER = 0
    DOWNLOAD = True

    @classmethod
    def setUpClass(cls):
        cls.server = None if cls.ENDPOINT else Server()

    @classmethod
    def tearDownClass(cls):
        if cls.server:
            cls.server.stop()

    def setUp(self):
        if self.server:
            self.server.control("POST", "/reset")
            if self.SEED is not None:
                self.server.control("POST", "/seed", self.SEED)
            if self.SHAPE is not None:
                self.server.control("POST", "/seed_shape", self.SHAPE)
        self.profile = self.new_profile(download=self.DOWNLOAD)

    @property
    def endpoint(self):
        return self.ENDPOINT or "http://127.0.0.1:%d" % self.server.port

    def new_profile(self, download=True):
        profile = tempfile.mkdtemp(prefix="ryxhost_test_")
        self.addCleanup(shutil.rmtree, profile, True)
        if download:
            self.ok_in(profile, "download", "--login", self.LOGIN)
        return profile

    def downloaded_profile(self):
        """A new profile holding a download of the service's account as it is
        now: a copy of the class's one download while the service holds
        what it held then (the seed gives the same ids each time)."""
        cls = type(self)
        model = self.server.control("GET", "/model")
        if "shared_download" not in cls.__dict__:
            folder = tempfile.mkdtemp(prefix="ryxhost_download_")
            cls.addClassCleanup(shutil.rmtree, folder, True)
            self.ok_in(folder, "download", "--login", self.LOGIN)
            cls.shared_download, cls.shared_download_model = folder, model
        if model != cls.shared_download_model:
            return self.new_profile()
        profile = tempfile.mkdtemp(prefix="ryxhost_test_")
        self.addCleanup(shutil.rmtree, profile, True)
        os.rmdir(profile)
        shutil.copytree(cls.shared_download, profile)
        return profile

    def run_in(self, profile, *args, **options):
        """Runs the host on |profile| with |args| and the class's password at
        the class's endpoint, unless |options| name others (endpoint=None
        gives the host none)."""
        options.setdefault("password", self.PASSWORD)
        options.setdefault("endpoint", self.endpoint)
        return run_host(profile, args, **options)

    def ok_in(self, profile, *args, **options):
        result = self.run_in(profile, *args, **options)
        self.assertEqual(result.returncode, 0, "%s: %s%s" % (args, result.stdout, result.stderr))
        return result.stdout

    def run_host(self, *args, **options):
        return self.run_in(self.profile, *args, **options)

    def ok(self, *args, **options):
        return self.ok_in(self.profile, *args, **options)

    def start(self, *args, **popen):
        """Starts the host on the test's profile with |args| at the class's
        endpoint with its password, as start_host does."""
        return start_host(self.profile, args, self.endpoint, self.PASSWORD, **popen)

    def kill_while_held(self, *args):
        """Runs the host with |args| until the service holds one of its
        calls, kills it there, and waits until the service has seen it go,
        so that the next run starts alone. The service must be scripted to
        hold that call."""
        child = self.start(*args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            held = self.server.control("POST", "/wait_held", {"count": 1, "timeout_ms": 20000})
            self.assertTrue(held["ok"])
        finally:
            child.kill()
            child.wait(timeout=60)
        deadline = time.monotonic() + 10
        while self.server.control("GET", "/held")["held"] and time.monotonic() < deadline:
            time.sleep(0.02)

    def assertFails(self, args, status, text, profile=None):
        """|args| exit with |status|, one line "ryxhost: ..." holding |text|
        and nothing on standard output; returns that line."""
        result = self.run_in(profile or self.profile, *args)
        self.assertEqual(result.returncode, status, "%s: %s" % (args, result.stderr))
        lines = [l for l in result.stderr.splitlines() if l.startswith("ryxhost: ")]
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn(text, lines[0])
        self.assertEqual(result.stdout, "")
        return lines[0]

    def assertFailedWith(self, result, text, status=None):
        """The finished |result| failed, with |status| where given, and told
        one line "ryxhost: ..." holding |text|."""
        if status is None:
            self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
        else:
            self.assertEqual(result.returncode, status, result.stdout + result.stderr)
        lines = [l for l in result.stderr.splitlines() if l.startswith("ryxhost: ")]
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn(text, lines[0])

    def store_stem(self):
        """What the endpoint's store files are named after: its host and port."""
        address = urllib.parse.urlsplit(self.endpoint)
        return "%s_%d" % (address.hostname, address.port)

    def main_store(self, profile=None):
        """The main store file of |profile| (the test's own by default)."""
        return os.path.join(profile or self.profile, self.store_stem() + ".db")

    def account_file(self, profile=None):
        return os.path.join(profile or self.profile,
                            "%s_%d.db" % (self.store_stem(), self.CUSTOMER))

    def store_account(self, customer_id, login, lun="", description="", last_download=0):
        """Stores an account in the test's profile as a download would have,
        making the main store first; returns (login id, account id)."""
        self.ok("accounts")
        return store_account(self.main_store(), customer_id, login, lun, description,
                             last_download)

    def query(self, sql, args=(), profile=None):
        db = open_account_file(self.account_file(profile))
        try:
            return db.execute(sql, args).fetchall()
        finally:
            db.close()

    def model(self):
        """The service's account CUSTOMER, as /model gives it."""
        return [a for a in self.server.control("GET", "/model")["accounts"]
                if a["customer_id"] == self.CUSTOMER][0]


def make_test_certificates(folder):
    """Makes the test CA and the service's certificates in |folder|
    (make_certs.py: ca.pem, server.pem and server.key for 127.0.0.1, an
    expired one, one for another host and a second CA, other_ca.pem)."""
    subprocess.run([sys.executable, "-B",
                    os.path.join(ROOT, "testing", "fake_service", "make_certs.py"), folder],
                   check=True, capture_output=True, timeout=60)


def resources_trusting(folder, ca_file):
    """A copy of the host's resource folder at |folder| whose cacerts.pem is
    |ca_file| alone; returns its path."""
    shutil.copytree(os.path.join(ROOT, "host", "resources"), folder)
    shutil.copy(ca_file, os.path.join(folder, "cacerts.pem"))
    return folder


class HttpsHostCase(HostCase):
    """HostCase over HTTPS: the class's test service serves a certificate of
    the test CA (self.certs holds them all), and the host runs with a
    resource folder (self.resources) that trusts that CA alone."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="ryxhost_https_")
        cls.certs = os.path.join(cls.work, "certs")
        os.mkdir(cls.certs)
        make_test_certificates(cls.certs)
        cls.resources = resources_trusting(os.path.join(cls.work, "resources"),
                                           os.path.join(cls.certs, "ca.pem"))
        cls.server = Server(tls_cert=os.path.join(cls.certs, "server.pem"),
                            tls_key=os.path.join(cls.certs, "server.key"))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    @property
    def endpoint(self):
        return "https://127.0.0.1:%d" % self.server.port

    def run_in(self, profile, *args, **options):
        """As HostCase's, with the class's resource folder, or |resources|
        ("" for the host's own)."""
        resources = options.pop("resources", self.resources)
        if resources:
            args = ("--resources", resources) + args
        return HostCase.run_in(self, profile, *args, **options)


def run_host_on_terminal(profile, args, answer, endpoint=None, password=None, timeout=60):
    """Runs ryxhost on |profile| with |args| on a terminal of its own (a
    pseudo-terminal that is its controlling terminal and its standard
    input), answers the first question it asks there, ending with "?
    [y/N] ", with the line |answer|, and returns the finished process and
    what it wrote on the terminal. Every wait ends after |timeout|
    seconds."""
    import select
    import termios

    command, environment = host_command(profile, args, endpoint, password)

    def attach():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    master, slave = os.openpty()
    process = subprocess.Popen(command, env=environment, stdin=slave,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               preexec_fn=attach)
    os.close(slave)
    shown = b""
    deadline = time.monotonic() + timeout
    try:
        while b"[y/N] " not in shown and time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        if b"[y/N] " in shown:
            os.write(master, (answer + "\n").encode())
        stdout, stderr = process.communicate(timeout=max(1.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        process.kill()
        stdout, stderr = process.communicate()
    finally:
        os.close(master)
    return subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr), \
        shown.decode(errors="replace")


def run_on_terminal(profile, args, endpoint=None, password=None, env=None, timeout=120,
                    interrupt_when=None):
    """Runs ryxhost on |profile| with |args|, its standard output and error
    on one pseudo-terminal as a user's would be, and gives (exit status,
    everything drawn there). |interrupt_when|, called with the text drawn
    so far while the host runs, sends Ctrl-C once it first answers true.
    Standard input is closed; the run has |timeout| seconds in all."""
    import pty
    import select
    import signal
    command, environment = host_command(profile, args, endpoint, password, env)
    master, slave = pty.openpty()
    try:
        host = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                stdout=slave, stderr=slave, start_new_session=True)
    finally:
        os.close(slave)
    deadline = time.monotonic() + timeout
    drawn = b""
    interrupted = False
    try:
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("ryxhost %s did not end within %d s; drew %r"
                                     % (list(args), timeout, drawn))
            ready, _, _ = select.select([master], [], [], min(left, 0.05))
            if ready:
                try:
                    data = os.read(master, 4096)
                except OSError:  # every writer has gone
                    data = b""
                if not data:
                    break
                drawn += data
            if interrupt_when and not interrupted and host.poll() is None and \
                    interrupt_when(drawn.decode("utf-8", "replace")):
                host.send_signal(signal.SIGINT)
                interrupted = True
        status = host.wait(timeout=max(1, deadline - time.monotonic()))
    finally:
        os.close(master)
        if host.poll() is None:
            host.kill()
            host.wait()
    return status, drawn.decode("utf-8")


def run_with_errors_on_terminal(profile, args, endpoint=None, password=None, env=None,
                                timeout=120):
    """Runs ryxhost on |profile| with |args|, its standard error on a
    pseudo-terminal of its own, where long work draws its progress line,
    and its standard output on a pipe; gives (exit status, standard output,
    everything drawn on the terminal). Standard input is closed; the run
    has |timeout| seconds in all."""
    import pty
    import select
    command, environment = host_command(profile, args, endpoint, password, env)
    master, slave = pty.openpty()
    try:
        host = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=slave, start_new_session=True)
    finally:
        os.close(slave)
    deadline = time.monotonic() + timeout
    out = host.stdout.fileno()
    read = {master: b"", out: b""}
    open_ends = set(read)
    try:
        while open_ends:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("ryxhost %s did not end within %d s; drew %r"
                                     % (list(args), timeout, read[master]))
            ready, _, _ = select.select(list(open_ends), [], [], left)
            for end in ready:
                try:
                    data = os.read(end, 4096)
                except OSError:  # the host closed its end of the terminal
                    data = b""
                if data:
                    read[end] += data
                else:
                    open_ends.discard(end)
        status = host.wait(timeout=max(1, deadline - time.monotonic()))
    finally:
        os.close(master)
        host.stdout.close()
        if host.poll() is None:
            host.kill()
            host.wait()
    return status, read[out].decode("utf-8"), read[master].decode("utf-8")


def screen_lines(drawn):
    """The lines a terminal shows after |drawn|: a carriage return goes
    back to the start of its line, and what follows overwrites what was
    there, character by character; empty lines are left out."""
    lines = []
    for line in drawn.replace("\r\n", "\n").split("\n"):
        cells = []
        for part in line.split("\r"):
            for i, char in enumerate(part):
                if i < len(cells):
                    cells[i] = char
                else:
                    cells.append(char)
        text = "".join(cells).rstrip()
        if text:
            lines.append(text)
    return lines
