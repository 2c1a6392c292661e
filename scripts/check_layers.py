#!/usr/bin/env python3
"""Checks that the top-level folders keep to their floors (layers.txt).

Reports, one line each, every #include of a header from a folder that the
including folder may not use, every forward declaration of a class that only
such a folder defines, every Class::member defined in a .cc of another folder
than the class's, every system header included outside the folders the table
gives it (sqlite3.h; a forward declaration of its types and a call of its
sqlite3_* functions count as including it), every function of such a header
declared by hand (in any folder), every include of another folder's
internal/ headers, every include of a test_support/ header outside tests,
fuzzers and benchmarks, every friend naming a class from above the floor, every
free function of a folder above the floor declared in a lower one, every
include, forward declaration, friend and CMake link that points from a room of
a folder (its sub-folders that the table lists bottom up) into a room above
it or into the folder's own top, every
CMakeLists.txt line that compiles another
folder's sources or adds sources to or links into another folder's target,
and every library a folder's own target links from a folder it may not use;
the sources and links both as the lists spell them and as the configured
build has them (--build).
Names the table allows by file, and allowances nothing needs any more, are
reported too. Exits 1 if there is any.

  check_layers.py [--root DIR] [--table FILE] [--build DIR] [--summary]
  check_layers.py --self-test [--cmake CMAKE]

Includes resolve as the build resolves them: a quoted name first beside the
including file, then from the project root; the SOAP headers that soapcpp2
generates into the build tree (envH.h, csH.h, asAccountProxy.h, ...) belong
to bindings/; anything else is a system header and is ignored.

The configured links are read from layer_links.txt, which
cmake/RyxLayers.cmake writes into the build tree at generate time with every
variable expanded and every generator expression evaluated.
"""
import argparse
import collections
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_EXTS = ('.cc', '.cpp', '.c', '.h', '.hpp', '.inc')
GENERATED = re.compile(r'^\w+(H|Stub|Proxy|Service)\.h$|\.nsmap$')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SKIP_DIR = re.compile(r'^(\..*|build.*|out|CMakeFiles|__pycache__)$')
# Commands that define a target, and the target name they make of their first argument.
DEFINES = {'add_library': '{}', 'add_executable': '{}', 'ryx_add_test': '{}',
           'ryx_add_service_binding': 'ryx_bindings_{}'}
# Where a system header's rule lets any folder include it: tests, fuzzers.
TEST_PARTS = ('tests', 'fuzz')
LINKS_FILE = 'layer_links.txt'
# The subfolder of a folder that only that folder's own sources may include.
INTERNAL = 'internal'
# The subfolder of a folder that only tests, fuzzers and benchmarks may include.
TEST_SUPPORT = 'test_support'

CMAKE_TOKEN = re.compile(r'"(?:\\.|[^"\\])*"|#[^\n]*|[()]|[^\s()#"]+|\n')

# allowance: the (kind, file, name) of the table's line that would pass it.
Violation = collections.namedtuple('Violation', 'path line what rule source target allowance',
                                   defaults=(None,))
# floors: {folder: folders it may use, itself among them}; extras: {folder:
# folders its tests may use besides}; headers: {system header: folders that
# may include it}; allowed: {(kind, file, name): line of the table}; rooms:
# {folder/room: the rooms of that folder it may use, itself among them}.
Table = collections.namedtuple('Table', 'path floors extras headers allowed rooms')
ALLOW_KINDS = ('forward', 'member', 'header')


def read_table(path):
    """The table of layers.txt; exits naming the line of a malformed one."""
    listed, extras, headers, allowed = collections.OrderedDict(), {}, {}, {}
    rooms = collections.OrderedDict()
    with open(path) as f:
        for number, raw in enumerate(f, 1):
            line, _, reason = raw.partition('#')
            words = line.split()
            if not words:
                continue
            where = f'{path}:{number}'
            if words[0] == 'allow':
                if len(words) != 4 or words[1] not in ALLOW_KINDS or not reason.strip():
                    sys.exit(f'{where}: write "allow {"|".join(ALLOW_KINDS)} FILE NAME  # reason"')
                allowed[tuple(words[1:])] = number
            elif words[0] == 'room':
                name, _, uses = line.split(None, 1)[1].partition(':')
                name = name.strip()
                # Bottom up: a room uses only rooms of its folder listed before it.
                for used in uses.split():
                    if used not in rooms or used.split('/')[0] != name.split('/')[0]:
                        sys.exit(f'{where}: {name} names {used}, which is no room listed '
                                 'below it in its folder')
                rooms[name] = {name} | set(uses.split())
            elif words[0] == 'header':
                name, _, folders = line.split(None, 1)[1].partition(':')
                headers[name.strip()] = folders.split()
            else:
                folder, _, uses = line.partition(':')
                folder = folder.strip()
                if folder.endswith('/tests'):
                    extras[folder[:-len('/tests')]] = uses.split()
                else:
                    listed[folder] = uses.split()
    everything = [f for f in listed if f != 'testing']
    floors = {}
    for folder, uses in listed.items():
        floors[folder] = {folder}
        for name in uses:
            if name != '*' and name not in listed:
                sys.exit(f'{path}: {folder} names {name}, which has no line of its own')
            floors[folder].update(everything if name == '*' else [name])
    for folder, uses in itertools.chain(extras.items(), headers.items()):
        for name in uses + ([folder] if folder in extras else []):
            if name not in listed:
                sys.exit(f'{path}: {folder} names {name}, which has no line of its own')
    for room in rooms:
        if '/' not in room or room.split('/')[0] not in listed:
            sys.exit(f'{path}: room {room} is no sub-folder of a folder of the table')
    return Table(path, floors, {f: set(u) for f, u in extras.items()}, headers, allowed, rooms)


def may_use(table, source, is_test, target):
    """Whether code of `source` (its tests if is_test) may use folder `target`."""
    return target in table.floors.get(source, ()) or \
        (is_test and target in table.extras.get(source, ()))


def is_test_path(path):
    return 'tests' in path.split('/')[1:-1]


def files(root):
    """Every file under the top-level folders, as a path from the root."""
    for top in sorted(os.listdir(root)):
        if SKIP_DIR.match(top) or not os.path.isdir(os.path.join(root, top)):
            continue
        for dirpath, dirnames, names in os.walk(os.path.join(root, top)):
            dirnames[:] = sorted(d for d in dirnames if not SKIP_DIR.match(d))
            for name in sorted(names):
                yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, '/')


def folder_of(path):
    """The top-level folder of a path from the root; None outside the root."""
    path = os.path.normpath(path).replace(os.sep, '/')
    return None if path.startswith('..') or '/' not in path else path.split('/')[0]


def included_folder(root, path, quote, name, folders):
    """The folder whose header `#include <quote>name` in `path` reaches; None for a system header."""
    for candidate in ([os.path.join(os.path.dirname(path), name)] if quote == '"' else []) + [name]:
        if os.path.isfile(os.path.join(root, candidate)) and folder_of(candidate):
            return folder_of(candidate)
    if '/' in name:
        return name.split('/')[0] if name.split('/')[0] in folders else None
    return 'bindings' if quote == '"' and GENERATED.search(name) else None


def include_rule(table, source, is_test, target):
    """The rule an include from `source` into `target` breaks, or None."""
    if source not in table.floors:
        return f'{source}/ has no floor in the table'
    if may_use(table, source, is_test, target):
        return None
    if target == 'testing' and not is_test:
        return 'only tests and bench may include testing/'
    return f'{source}/{"tests" if is_test else ""} may not include {target}/'


def header_rule(table, path, name):
    """The rule `#include <name>` of a system header in `path` breaks, or None."""
    folders = table.headers.get(name.rsplit('/', 1)[-1])
    if folders is None or path.split('/')[0] in folders or \
            any(part in TEST_PARTS for part in path.split('/')[1:-1]):
        return None
    return f'{name} is for {", ".join(f + "/" for f in folders)} and tests alone'


def header_of_type(table, name):
    """The ruled system header whose type `name` is (sqlite3_stmt is sqlite3.h's), or None."""
    for header in table.headers:
        stem = header.rsplit('.', 1)[0]
        if name == stem or name.startswith(stem + '_'):
            return header
    return None


def included_path(root, path, quote, name):
    """The file of the tree that `#include <quote>name` in `path` reaches, or None."""
    for candidate in ([os.path.join(os.path.dirname(path), name)] if quote == '"' else []) + [name]:
        if os.path.isfile(os.path.join(root, candidate)) and folder_of(candidate):
            return os.path.normpath(candidate).replace(os.sep, '/')
    return None


def check_includes(root, table, folders, texts):
    for path, text in texts.items():
        source, is_test = path.split('/')[0], is_test_path(path)
        for number, line in enumerate(text.split('\n'), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            close = '>' if m.group(1) == '<' else '"'
            what = f'#include {m.group(1)}{m.group(2)}{close}'
            target = included_folder(root, path, m.group(1), m.group(2), folders)
            reached = included_path(root, path, m.group(1), m.group(2)) or m.group(2)
            # A folder's internal/ (its rooms' too) is its own: no other folder, nor its
            # tests, reaches in.
            parts = reached.split('/')
            if target and target != source and INTERNAL in parts[1:-1]:
                inner = '/'.join(parts[:parts.index(INTERNAL, 1) + 1])
                yield Violation(path, number, what, f'{inner}/ is for {target}/ alone', source,
                                target)
                continue
            # A folder's test_support/ serves tests, fuzzers and benchmarks, never production.
            if target and reached.split('/')[1:2] == [TEST_SUPPORT] and source != 'bench' and \
                    not any(part in TEST_PARTS for part in path.split('/')[1:-1]):
                yield Violation(path, number, what,
                                f'{target}/{TEST_SUPPORT}/ is for tests and benchmarks alone',
                                source, target)
                continue
            if target is None:
                rule = header_rule(table, path, m.group(2))
                if rule:
                    yield Violation(path, number, what, rule, source, m.group(2),
                                    ('header', path, m.group(2)))
                continue
            if target == source:
                continue
            rule = include_rule(table, source, is_test, target)
            if rule:
                yield Violation(path, number, what, rule, source, target)


# Comments and string literals, blanked before names are read (lines kept).
NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.S)
CLASS_DEFINITION = re.compile(
    r'\b(?:class|struct)\s+(?:[A-Z][A-Z0-9_]+\s+)*(?:\w+::)*(\w+)(?:\s+final)?\s*'
    r'(?:(?<!:):(?!:)[^;{}()]*)?\{')
# What opens a namespace's braces (extern "C" has its string blanked).
NAMESPACE_OPENING = re.compile(r'(?:\bnamespace(?:\s+[\w:]+)?|\bextern\s*)\s*$')
FORWARD = re.compile(r'^[ \t]*(?:template\s*<[^;{}]*>\s*)?(?:friend\s+)?(class|struct)\s+(\w+)\s*;',
                     re.M)
# A definition starts in the first column (a call or declaration inside a
# body is indented): `Type Class::member(...) {` (a macro's parentheses
# may come before: `NS_IMETHODIMP_(nsrefcnt) Class::Release() {`), or a
# static datum's `Type Class::member = ...`.
MEMBER = re.compile(r'^(?!(?:using|typedef|namespace|return|friend|class|struct|enum)\b)'
                    r'(?=[A-Za-z_])(?:[^;{}=#\n]*?[\s*&)])?(?:\w+::)*'
                    r'(\w+)(?:<[^<>;()]*>)?::(operator\s*(?:\(\)|[^\s(]+)|~?\w+)'
                    r'\s*(\(|\[[^\]]*\]\s*=|=|\{)', re.M)
# A call of a function: its name and the opening parenthesis.
CALL = re.compile(r'(?<![\w.>:])(\w+)\s*\(')
# A function declared or defined by its name alone, after a return type, from the start of a
# statement: `extern "C" int sqlite3_exec(` (its string blanked), `int sqlite3_exec(`.
DECLARED_FUNCTION = re.compile(
    r'(?:^|[;{}])[ \t]*(?:extern\s+)?(?!(?:return|else|case|delete|new|throw|do|goto)\b)'
    r'(?:(?:const|unsigned|signed|struct|static|inline|long|short)\s+)*\w+'
    r'(?:[ \t]*(?:\*+|&(?!&))[ \t]*|\s+)(?:const\s*\**\s*)*(\w+)\s*\(', re.M)
# `friend class X;`, `friend X;`, or a member of X made a friend: `friend void X::Run();`.
FRIEND = re.compile(r'\bfriend\s+(?:(?:class|struct)\s+)?(?:\w+::)*(\w+)\s*;|'
                    r'\bfriend\b[^;{}()]*?\b(\w+)::~?\w+\s*\(')
# A free function declared or defined in the first column: `Type Name(` (no Class::).
FREE_FUNCTION = re.compile(r'^(?!(?:using|typedef|namespace|return|friend|class|struct|enum|'
                           r'template|extern|static_assert)\b)(?=[A-Za-z_])'
                           r'[^;{}=#\n()<>:]*(?:<[^;{}()\n]*>)?[^;{}=#\n()<>:]*?[\s*&]'
                           r'(?<!::)(\w+)\s*\(', re.M)
# A function of its file alone.
STATIC = re.compile(r'(?:\w+\s+)*?static\b')
# What ends a declaration after its parameters (no body).
DECLARATION_END = re.compile(r'\s*(?:const\b\s*)?(?:noexcept\b\s*)?(?:->[^{;]*)?;')
AFTER_PARAMETERS = re.compile(r'\s*(?:const\b\s*)?(?:noexcept\b\s*)?(?:->[^{;]*)?'
                              r'(?:[{:]|=\s*default\b)')


def without_noise(text):
    return NOISE.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text)


def line_of(text, offset):
    return text.count('\n', 0, offset) + 1


def after_parentheses(text, start):
    """The offset after the parenthesis that closes the one at `start`."""
    depth = 0
    for offset in range(start, len(text)):
        depth += {'(': 1, ')': -1}.get(text[offset], 0)
        if depth == 0:
            return offset + 1
    return len(text)


def class_folders(texts, with_tests):
    """{class name: the folders that define a class of that name}, counting the classes of
    tests only if with_tests."""
    defined = collections.defaultdict(set)
    for path, text in texts.items():
        if with_tests or not is_test_path(path):
            for m in CLASS_DEFINITION.finditer(without_noise(text)):
                defined[m.group(1)].add(path.split('/')[0])
    return defined


def at_namespace_scope(clean, offsets, shared=False):
    """Those of `offsets` that lie in no class or function body: a declaration nested in a
    class declares a member class, not another folder's class. With `shared`, only those
    in no anonymous namespace either (what other files can reach)."""
    opened, found, start = [], set(), 0  # opened: per open brace, whether a namespace's
    braces = [(m.start(), m.group(0)) for m in re.finditer(r'[{}]', clean)]
    for offset, brace in sorted(braces + [(o, None) for o in offsets],
                                key=lambda item: (item[0], item[1] is None)):
        if brace is None:
            if all(opened) and not (shared and 'anonymous' in opened):
                found.add(offset)
            continue
        if brace == '{':
            m = NAMESPACE_OPENING.search(clean, start, offset)
            opened.append(m and ('anonymous' if re.match(r'namespace\s*$', m.group(0))
                                 else 'named'))
        elif opened:
            opened.pop()
        start = offset + 1
    return found


def header_calls(table, path, clean):
    """Calls of a ruled system header's functions (sqlite3_step is sqlite3.h's) where the
    header's rule does not reach: (offset, function, header, rule)."""
    declared = {m.start(1) for m in DECLARED_FUNCTION.finditer(clean)}
    for m in CALL.finditer(clean):
        header = header_of_type(table, m.group(1))
        rule = header and m.start(1) not in declared and header_rule(table, path, header)
        if rule:
            yield m.start(1), m.group(1), header, rule


def free_function_folders(texts):
    """{name: the folders whose production sources define a free function of that name}."""
    defined = collections.defaultdict(set)
    for path, text in texts.items():
        if is_test_path(path):
            continue
        clean = without_noise(text)
        found = [m for m in FREE_FUNCTION.finditer(clean)
                 if AFTER_PARAMETERS.match(clean, after_parentheses(clean, m.end() - 1)) and
                 not STATIC.match(m.group(0))]
        outer = at_namespace_scope(clean, [m.start() for m in found], shared=True)
        for m in found:
            if m.start() in outer:
                defined[m.group(1)].add(path.split('/')[0])
    return defined


def check_declarations(table, texts):
    """SQLite's functions declared by hand (anywhere), the ruled headers' functions called
    where the header may not go, friends from above the floor, and free functions of a
    folder above the floor declared in a lower one."""
    in_production, everywhere = class_folders(texts, False), class_folders(texts, True)
    functions = free_function_folders(texts)
    for path, text in texts.items():
        source, is_test, clean = path.split('/')[0], is_test_path(path), without_noise(text)
        for m in DECLARED_FUNCTION.finditer(clean):
            if header_of_type(table, m.group(1)):
                yield Violation(path, line_of(clean, m.start(1)), f'{m.group(1)}(...);',
                                f'declares {header_of_type(table, m.group(1))}\'s {m.group(1)} '
                                'by hand: include the header', source, None)
        if source not in table.floors:
            continue
        for offset, name, header, rule in header_calls(table, path, clean):
            yield Violation(path, line_of(clean, offset), f'{name}(...)', rule, source, header,
                            ('header', path, header))
        for m in FRIEND.finditer(clean):
            name = m.group(1) or m.group(2)
            homes = (everywhere if is_test else in_production).get(name, set())
            if not homes or any(may_use(table, source, is_test, h) for h in homes):
                continue
            home = sorted(homes)[0]
            yield Violation(path, line_of(clean, m.start()), f'friend {name}',
                            f'{source}/{"tests" if is_test else ""} may not befriend '
                            f'{home}/\'s {name}', source, home)
        declared = [m for m in FREE_FUNCTION.finditer(clean)
                    if DECLARATION_END.match(clean, after_parentheses(clean, m.end() - 1)) and
                    not STATIC.match(m.group(0))]
        outer = at_namespace_scope(clean, [m.start() for m in declared], shared=True)
        for m in (m for m in declared if m.start() in outer):
            homes = functions.get(m.group(1), set())
            if not homes or source in homes or any(may_use(table, source, is_test, h)
                                                   for h in homes):
                continue
            home = sorted(homes)[0]
            yield Violation(path, line_of(clean, m.start(1)), f'{m.group(1)}(...);',
                            f'{source}/{"tests" if is_test else ""} declares {home}/\'s free '
                            f'function {m.group(1)}', source, home)


def check_names(table, texts):
    """Forward declarations of classes from above the floor, and members defined in a foreign folder."""
    everywhere, in_production = class_folders(texts, True), class_folders(texts, False)
    for path, text in texts.items():
        source, is_test, clean = path.split('/')[0], is_test_path(path), without_noise(text)
        if source not in table.floors:
            continue
        declared = list(FORWARD.finditer(clean))
        outer = at_namespace_scope(clean, [m.start() for m in declared])
        for m in (m for m in declared if m.start() in outer):
            name = m.group(2)
            homes = (everywhere if is_test else in_production).get(name, set())
            what, number = f'{m.group(1)} {name};', line_of(clean, m.start(2))
            header = header_of_type(table, name)
            rule = header and header_rule(table, path, header)
            if rule:
                yield Violation(path, number, what, rule, source, header, ('header', path, header))
            if not homes or any(may_use(table, source, is_test, h) for h in homes):
                continue
            home = sorted(homes)[0]
            yield Violation(path, number, what,
                            f'{source}/{"tests" if is_test else ""} may not name {home}/\'s {name}',
                            source, home,
                            ('forward', path, name))
        if not path.endswith(('.cc', '.cpp', '.c')):
            continue
        for m in MEMBER.finditer(clean):
            name, homes = m.group(1), everywhere.get(m.group(1), set())
            member = f'{name}::{m.group(2)}'
            if m.group(3) == '(' and not AFTER_PARAMETERS.match(
                    clean, after_parentheses(clean, m.end(3) - 1)):
                continue
            if not homes or source in homes:
                continue
            home = sorted(homes)[0]
            yield Violation(path, line_of(clean, m.start(1)), member,
                            f'{source}/ defines a member of {home}/\'s {name}', source, home,
                            ('member', path, member))


def cmake_commands(text):
    """(command, [(argument, line)...], line) for every command of a CMake file."""
    line, depth, pending, command = 1, 0, None, None
    for tok in CMAKE_TOKEN.findall(text):
        if tok.startswith('#'):
            continue
        if depth == 0:
            if tok == '(' and pending:
                command, depth = (pending[0].lower(), [], pending[1]), 1
            else:
                pending = (tok, line) if re.match(r'^[A-Za-z_]\w*$', tok) else None
        elif tok == '(':
            depth += 1
        elif tok == ')':
            depth -= 1
            if depth == 0:
                yield command
                pending = None
        elif tok != '\n':
            command[1].append((tok.strip('"'), line))
        line += tok.count('\n')


def source_path(argument, cmake_dir):
    """A CMake source argument as a path from the root; None if it names the build tree or a variable."""
    for var in ('${CMAKE_SOURCE_DIR}', '${PROJECT_SOURCE_DIR}'):
        argument = argument.replace(var + '/', '/')
    if argument.startswith('${CMAKE_CURRENT_SOURCE_DIR}/'):
        argument = argument.replace('${CMAKE_CURRENT_SOURCE_DIR}', cmake_dir, 1)
    elif argument.startswith('/'):
        argument = argument[1:]
    else:
        argument = os.path.join(cmake_dir, argument)
    return None if '$' in argument else argument


def linked(name, args):
    """The (library, line) arguments of a command that links them into the target args[0] names."""
    if name == 'target_link_libraries':
        return args[1:]
    words = [argument for argument, _ in args]
    if name != 'ryx_add_test' or 'LIBS' not in words:
        return []
    # The libraries run up to the next keyword (TIMEOUT, SOURCES, ...).
    return itertools.takewhile(lambda arg: not arg[0].isupper(), args[words.index('LIBS') + 1:])


def check_cmake(root, table, folders, paths):
    lists = [p for p in paths if p.endswith('/CMakeLists.txt')]
    parsed = {}
    for path in lists:
        with open(os.path.join(root, path)) as f:
            parsed[path] = list(cmake_commands(f.read()))
    owner, tests = {}, set()
    for path, commands in parsed.items():
        for name, args, _ in commands:
            if name in DEFINES and args and '$' not in args[0][0]:
                owner[DEFINES[name].format(args[0][0])] = path.split('/')[0]
                if name == 'ryx_add_test' or 'tests' in path.split('/')[1:-1]:
                    tests.add(DEFINES[name].format(args[0][0]))
    for path, commands in parsed.items():
        folder, cmake_dir = path.split('/')[0], os.path.dirname(path)
        for name, args, line in commands:
            if name in ('target_sources', 'target_link_libraries') and args:
                target = args[0][0]
                if owner.get(target, folder) != folder:
                    yield Violation(path, line, f'{name}({target} ...)',
                                    f'{folder}/ changes {owner[target]}/\'s target {target}',
                                    folder, owner[target])
            for library, arg_line in linked(name, args):
                used = owner.get(library)
                # A link into another folder's target is reported above.
                if used in (None, folder) or owner.get(args[0][0], folder) != folder or \
                        folder not in table.floors:
                    continue
                is_test = args[0][0] in tests
                if may_use(table, folder, is_test, used):
                    continue
                yield Violation(path, arg_line, f'{args[0][0]} links {library}',
                                f'{folder}/{"tests" if is_test else ""} may not link {used}/',
                                folder, used)
            for argument, arg_line in args:
                if not argument.endswith(SOURCE_EXTS):
                    continue
                resolved = source_path(argument, cmake_dir)
                if resolved is None:
                    continue
                other = folder_of(resolved)
                first = argument.split('/')[0]
                if other == folder and first in folders and first != folder and \
                        not os.path.exists(os.path.join(root, resolved)):
                    other = first
                if other != folder:
                    yield Violation(path, arg_line, argument,
                                    f'{folder}/ compiles a source of {other or "outside the tree"}',
                                    folder, other or '..')


def configured_targets(root, build):
    """(name, folder, is test, [sources from the root], [direct links]) of every target of the
    configured build; sources outside the source tree (generated ones) are left out."""
    path = os.path.join(build, LINKS_FILE)
    if not os.path.isfile(path):
        sys.exit(f'{path} is missing: configure the tree with cmake/RyxLayers.cmake first')
    real_root, real_build = os.path.realpath(root), os.path.realpath(build)
    with open(path) as f:
        for line in f:
            if not line.strip():
                continue
            name, directory, sources, links, interface = (line.rstrip('\n').split('\t') + [''] * 5)[:5]
            folder = folder_of(os.path.relpath(os.path.join(directory, 'x'), real_root))
            inside = []
            for source in filter(None, sources.split(';')):
                full = os.path.realpath(os.path.join(directory, source))
                if not full.startswith(real_build + os.sep):
                    inside.append(os.path.relpath(full, real_root).replace(os.sep, '/'))
            is_test = any(is_test_path(s) for s in inside if folder_of(s) == folder)
            # Links made from another folder's list come wrapped in ::@(...) markers.
            used = [l for l in (links.split(';') + interface.split(';')) if l and '::@' not in l]
            yield name, folder, is_test, inside, list(collections.OrderedDict.fromkeys(used))


def check_configured(root, table, build, reported):
    """The sources and links of the configured build, each once, that the lists' own lines
    have not already shown: `reported` holds their (target, library) and (folder, rule)."""
    targets = list(configured_targets(root, build))
    owner = {name: folder for name, folder, _, _, _ in targets}
    for name, folder, is_test, sources, links in targets:
        if folder not in table.floors:
            continue
        for source in sources:
            other = folder_of(source) or 'outside the tree'
            rule = f'{folder}/ compiles a source of {other}'
            if other != folder and (folder, rule) not in reported:
                yield Violation(f'{folder}/CMakeLists.txt', None,
                                f'{name} compiles {source} (as configured)', rule, folder, other)
        for library in links:
            used = owner.get(library)
            if used in (None, folder) or may_use(table, folder, is_test, used) or \
                    (name, library) in reported:
                continue
            yield Violation(f'{folder}/CMakeLists.txt', None,
                            f'{name} links {library} (as configured)',
                            f'{folder}/{"tests" if is_test else ""} may not link {used}/',
                            folder, used)


def passed_by_table(table, violations):
    """The violations the table does not allow, then one for each allowance nothing needs."""
    used = set()
    for v in violations:
        if v.allowance in table.allowed:
            used.add(v.allowance)
        else:
            yield v
    for key, number in sorted(table.allowed.items(), key=lambda kv: kv[1]):
        if key not in used:
            yield Violation(table.path, number, 'allow ' + ' '.join(key),
                            'allows what nothing needs: remove the line', None, None)


def read_sources(root, paths):
    texts = {}
    for path in paths:
        if path.endswith(SOURCE_EXTS):
            with open(os.path.join(root, path), errors='replace') as f:
                texts[path] = f.read()
    return texts


def room_of(rooms, path):
    """The room of a path from the root: the deepest room it lies in; the folder itself for
    the rest of a folder that has rooms (its top, which may use every room); else None."""
    inside = [room for room in rooms if path.startswith(room + '/')]
    if inside:
        return max(inside, key=len)
    folder = path.split('/')[0]
    return folder if any(room.split('/')[0] == folder for room in rooms) else None


def may_enter(rooms, source, target):
    """Whether code of room `source` may use room `target` of the same folder."""
    return source == target or '/' not in source or target in rooms.get(source, ())


def check_rooms(root, table, texts, paths):
    """Includes, forward declarations, friends and CMake links from a room into a higher one
    of its folder, or into the folder's top. None is allowed by a line of the table."""
    rooms = table.rooms
    if not rooms:
        return
    homes = collections.defaultdict(set)
    for path, text in texts.items():
        if room_of(rooms, path) and not is_test_path(path):
            for m in CLASS_DEFINITION.finditer(without_noise(text)):
                homes[m.group(1)].add(room_of(rooms, path))

    def refused(source, name):
        found = homes.get(name, set())
        if not found or any(may_enter(rooms, source, h) for h in found):
            return None
        return sorted(found)[0]

    for path, text in texts.items():
        source = room_of(rooms, path)
        if source is None or '/' not in source:
            continue
        for number, line in enumerate(text.split('\n'), 1):
            m = INCLUDE.match(line)
            reached = m and included_path(root, path, m.group(1), m.group(2))
            target = reached and room_of(rooms, reached)
            if target and target.split('/')[0] == source.split('/')[0] and \
                    not may_enter(rooms, source, target):
                close = '>' if m.group(1) == '<' else '"'
                yield Violation(path, number, f'#include {m.group(1)}{m.group(2)}{close}',
                                f'{source}/ may not include {target}/', source, target)
        clean = without_noise(text)
        declared = list(FORWARD.finditer(clean))
        outer = at_namespace_scope(clean, [m.start() for m in declared])
        for m in (m for m in declared if m.start() in outer):
            home = refused(source, m.group(2))
            if home:
                yield Violation(path, line_of(clean, m.start(2)), f'{m.group(1)} {m.group(2)};',
                                f'{source}/ may not name {home}/\'s {m.group(2)}', source, home)
        for m in FRIEND.finditer(clean):
            name = m.group(1) or m.group(2)
            home = refused(source, name)
            if home:
                yield Violation(path, line_of(clean, m.start()), f'friend {name}',
                                f'{source}/ may not befriend {home}/\'s {name}', source, home)
    lists = {p: list(cmake_commands(open(os.path.join(root, p)).read()))
             for p in paths if p.endswith('/CMakeLists.txt') and room_of(rooms, p)}
    owner = {DEFINES[name].format(args[0][0]): room_of(rooms, path)
             for path, commands in lists.items() for name, args, _ in commands
             if name in DEFINES and args and '$' not in args[0][0]}
    for path, commands in lists.items():
        source = room_of(rooms, path)
        if '/' not in source:
            continue
        for name, args, _ in commands:
            for library, line in linked(name, args):
                target = owner.get(library)
                if target and not may_enter(rooms, source, target):
                    yield Violation(path, line, f'{args[0][0]} links {library}',
                                    f'{source}/ may not link {target}/', source, target)


def check(root, table, build=None):
    paths = list(files(root))
    texts = read_sources(root, paths)
    folders = set(table.floors) | {p.split('/')[0] for p in paths}
    found = (list(check_includes(root, table, folders, texts)) +
             list(check_names(table, texts)) +
             list(check_declarations(table, texts)) +
             list(check_cmake(root, table, folders, paths)) +
             list(check_rooms(root, table, texts, paths)))
    if build:
        shown = {tuple(v.what.split(' links ')) for v in found if ' links ' in v.what}
        shown |= {(v.source, v.rule) for v in found}
        found += list(check_configured(root, table, build, shown))
    return list(passed_by_table(table, found))


def summary(violations):
    lines = []
    kinds = (('includes outside the floors', lambda v: v.what.startswith('#include')),
             ('names across the floors',
              lambda v: v.allowance is not None and not v.what.startswith('#include')),
             ('CMake lines outside the floors', lambda v: v.source and v.allowance is None and
              not v.what.startswith('#include')),
             ('table lines nothing needs', lambda v: v.source is None))
    for kind, pick in kinds:
        pairs = collections.defaultdict(list)
        for v in violations:
            if pick(v):
                pairs[(v.source or '-', v.target or '-')].append(v)
        lines.append(f'{kind}, by folder pair:')
        for (source, target), found in sorted(pairs.items(), key=lambda kv: (-len(kv[1]), kv[0])):
            count = len({v.path for v in found})
            lines.append(f'  {source:>9} -> {target:<9} {len(found):4} in {count} file(s)')
        lines.append(f'  total {sum(len(found) for found in pairs.values())}')
    return lines


# The self-test's trees: includes, names and CMake lines, read as text.
PLANTED = {
    'platform/p.h': '',
    'platform/p.cc': '#include "platform/p.h"\n#include "csH.h"\n',
    'store/s.h': '#include <vector>\n',
    'store/s.cc': ('#include "s.h"\n#include "platform/p.h"\n#include <vector>\n'
                   '#include "sqlite3.h"\n#include "envH.h"\n#include "download/d.h"\n'),
    'store/t.inc': '// #include "app/a.h"\n  #  include "app/a.h"\n',
    'store/tests/s_test.cc': ('#include "testing/f.h"\n#include "items/i.h"\n'
                              '#include "download/d.h"\n'),
    'store/n.h': ('class MultiColumnView;\n// class Grid;\nclass UploadOperation;\n'
                  'namespace icu {\nclass RegexPattern;\n}\nclass Statements;\n'
                  'class Database {\n public:\n  struct Row {\n    bool Next();\n  };\n};\n'),
    'download/d.h': '#include "store/s.h"\nclass Database;\ntemplate <typename T>\nclass Grid;\n',
    'download/d.cc': '#include "d.h"\n#include "testing/f.h"\n#include "csCampaignProxy.h"\n',
    'views/v.h': 'class MultiColumnView {};\nstruct Grid\n    : public MultiColumnView {\n};\n',
    'views/v.cc': ('#include "sqlite3.h"\n#include "store/n.h"\n'
                   'int Database::Prepare(int a) const {\n  return a;\n}\n'),
    'upload/u.h': 'class UploadOperation final {\n};\n',
    'exchange/x.cc': ('#include <sqlite3.h>\nclass Local {\n public:\n  void Run();\n};\n'
                      'void Local::Run() {\n  Database::Close();\n}\n'
                      'int Database::Export(int rows,\n                     int columns) {\n'
                      '  return rows;\n}\nconst char Database::kName[] = "Database::x() {";\n'
                      'bool Database::Row::Next() { return false; }\n'
                      'Database::~Database() = default;\nstore::Database::Database(int rows)\n'
                      '    : rows_(rows) {}\nNS_IMETHODIMP_(nsrefcnt) Database::Release() {\n'
                      '  return 0;\n}\nbool Database::operator()(int a) const {\n}\n'),
    'exchange/tests/x_test.cc': '#include "items/i.h"\n#include <sqlite3.h>\nstruct sqlite3;\n',
    'exchange/y.h': 'struct sqlite3;\nstruct sqlite3_stmt;\nclass sqlite3ish;\n',
    'views/y.h': 'struct sqlite3_stmt;\n',
    'upload/w.h': ('class Worker {\n  struct Progress;\n  class MultiColumnView;\n};\n'
                   'namespace up {\nclass Grid;\n}  // namespace up\nextern "C" {\nstruct Grid;\n}\n'),
    'app/tests/p_test.cc': 'struct Progress {\n};\nstruct Tally {\n};\n',
    'store/p.h': 'struct Tally;\n',
    'download/tests/t_test.cc': 'class Tally;\n',
    'store/q.cc': 'struct Database::Cursor {\n  int Next();\n};\n',
    'exchange/z.cc': 'int Database::Cursor::Next() {\n  return 0;\n}\n',
    'exchange/fuzz/x_fuzzer.cc': '#include <sqlite3.h>\nclass Grid;\n',
    'testing/f.h': '#include <gtest/gtest.h>\n',
    'bench/b.cc': '#include "testing/f.h"\n#include "download/d.h"\n#include <sqlite3.h>\n',
    'host/h.cc': ('#include "testing/f.h"\n#include "app/a.h"\n#include <sqlite3.h>\n'
                  'struct sqlite3;\n'),
    'app/a.h': '#include "views/v.h"\n',
    'store/CMakeLists.txt': ('add_library(ryx_store STATIC s.cc ${CMAKE_CURRENT_SOURCE_DIR}/s.h\n'
                             '  ${PROJECT_SOURCE_DIR}/download/d.cc)\n'
                             '# target_link_libraries(ryx_download ryx_store)\n'
                             'file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/g.cc\n'
                             '  CONTENT "#include \\"g.h\\"\\n(")\n'
                             'target_link_libraries(ryx_store PUBLIC ryx_platform ryx_download)\n'
                             'ryx_add_test(store_tests LABEL store SOURCES tests/s_test.cc\n'
                             '  LIBS ryx_store ryx_testing\n  ryx_download TIMEOUT 5)\n'),
    'testing/CMakeLists.txt': 'add_library(ryx_testing f.cc)\n',
    'platform/CMakeLists.txt': 'add_library(ryx_platform p.cc)\n',
    'download/CMakeLists.txt': ('add_library(ryx_download d.cc)\n'
                                'target_link_libraries(ryx_download PUBLIC ryx_store)\n'
                                'target_sources(ryx_store PRIVATE\n  ../store/s.cc)\n'
                                'if(x)\n  target_link_libraries(ryx_app PUBLIC ryx_download)\nendif()\n'),
    'app/CMakeLists.txt': 'add_library(ryx_app a.cc views/v.cc)\n',
    # SQLite called where its header may not go, through a store header; in words only in
    # a comment and a string; on a statement's own member.
    'views/call.cc': ('#include "store/n.h"\nint Run(Statement* s) {\n'
                      '  // sqlite3_step(s->raw());\n  Log("sqlite3_reset(x)");\n'
                      '  s->sqlite3_ok();\n  return sqlite3_step(s->raw()) +\n'
                      '         sqlite3_reset(s->raw());\n}\n'),
    'store/call.cc': 'int Run(sqlite3_stmt* s) {\n  return sqlite3_step(s);\n}\n',
    'host/tests/call_test.cc': 'int Run(sqlite3_stmt* s) { return sqlite3_step(s); }\n',
    # SQLite's functions declared by hand: refused in every folder, tests too.
    'items/decl.h': ('extern "C" int sqlite3_exec(struct sqlite3*, const char*, void*, void*,\n'
                     '                            char**);\n'),
    'store/decl.cc': ('extern "C" {\nint sqlite3_open(const char*, struct sqlite3**);\n'
                      'const char *sqlite3_errmsg(struct sqlite3*);\n}\n'),
    'views/tests/decl_test.cc': 'extern int sqlite3_step(struct sqlite3_stmt*);\n',
    # Friends: of a higher folder's class (by each form), of a lower one's, of an unknown one.
    'store/f.h': ('class Keeper {\n  friend class MultiColumnView;\n  friend UploadOperation;\n'
                  '  friend void Grid::Fill();\n  friend class Database;\n'
                  '  friend struct Elsewhere;\n  int CountRows(int parent);\n};\n'),
    'download/tests/f_test.cc': 'struct Probe {\n  friend class UploadOperation;\n};\n',
    # Free functions: a higher folder's declared below (refused), one a folder may use, one
    # the folder defines itself, a member of the same name, a call.
    'views/free.cc': ('int CountRows(int parent) {\n  return parent;\n}\n'
                      'static bool Quiet() { return true; }\n'
                      'namespace {\nbool Hidden() { return true; }\n}  // namespace\n'),
    'store/free.h': ('int CountRows(int parent);\nnamespace {\nbool Quiet();\n}\nbool Hidden();\n'
                     'int LocalRows(int parent);\nint Sum() {\n  return CountRows(1);\n}\n'),
    'store/free.cc': 'int LocalRows(int parent) { return parent; }\n',
    'app/free.h': 'int CountRows(int parent);\n',
    'download/tests/free_test.cc': 'int CountRows(int parent);\n',
    # A folder's internal/ headers: its own sources and tests only.
    'store/internal/raw.h': '',
    'store/raw.cc': '#include "internal/raw.h"\n#include "store/internal/raw.h"\n',
    'store/tests/raw_test.cc': '#include "store/internal/raw.h"\n',
    'views/raw.cc': '#include "store/internal/raw.h"\n',
    'views/tests/raw_test.cc': '#include "store/internal/raw.h"\n',
    'bench/raw.cc': '#include "store/internal/raw.h"\n',
    'store/sql/internal/core.h': '',
    'store/core.cc': '#include "store/sql/internal/core.h"\n',
    'views/core.cc': '#include "store/sql/internal/core.h"\n',
    # A folder's test_support/ headers: tests, fuzzers and benchmarks only.
    'store/test_support/fixture.h': '#include "store/internal/raw.h"\n',
    'views/tests/fixture_test.cc': '#include "store/test_support/fixture.h"\n',
    'exchange/fuzz/fixture_fuzzer.cc': '#include "store/test_support/fixture.h"\n',
    'bench/fixture.cc': '#include "store/test_support/fixture.h"\n',
    'views/fixture.cc': '#include "store/test_support/fixture.h"\n',
    'store/fixture.cc': '#include "test_support/fixture.h"\n',
    # The store's rooms (PLANTED_ROOMS): arrows down, and arrows up from a room into a
    # higher one or into the store's top, by include (from the root and beside the file),
    # forward declaration, friend and link; the top and the tests use every room.
    'store/base/b.h': '#include "store/sql/q.h"\n#include <string>\nclass Cell;\n',
    'store/base/b.cc': '#include "store/base/b.h"\n#include "b.h"\n',
    'store/sql/q.h': ('#include "store/base/b.h"\n#include "../rows/r.h"\nclass Keeper;\n'
                      'class Rower;\nstruct Cell {\n  friend class Rower;\n'
                      '  friend class Keeper;\n};\n'),
    'store/sql/CMakeLists.txt': ('add_library(ryx_store_sql STATIC q.cc)\n'
                                 'target_link_libraries(ryx_store_sql PUBLIC ryx_store_base\n'
                                 '  ryx_store_rows)\n'),
    'store/rows/r.h': ('#include "store/sql/q.h"\n#include "../n.h"\n'
                       'class Rower {\n  friend class Cell;\n  int Count();\n};\n'),
    'store/rows/CMakeLists.txt': ('add_library(ryx_store_rows STATIC r.cc)\n'
                                  'target_link_libraries(ryx_store_rows PUBLIC ryx_store_sql\n'
                                  '  ryx_store)\n'),
    # The items' room, where a cycle may stay inside, takes the rows below it and
    # nothing of the top above it.
    'store/items/i.h': ('#include "store/rows/r.h"\n#include "store/n.h"\n#include "j.h"\n'
                        'class Database;\nclass Rower;\nclass Item {\n  friend class Database;\n};\n'),
    'store/items/j.h': '#include "store/items/i.h"\nclass Item;\n',
    'store/top.cc': '#include "store/rows/r.h"\n#include "store/base/b.h"\nclass Rower;\n',
    'store/tests/rows_test.cc': '#include "store/rows/r.h"\nclass Rower;\n',
}
# The self-test's own rooms of the store, in place of the project's.
PLANTED_ROOMS = {'store/base': {'store/base'}, 'store/sql': {'store/sql', 'store/base'},
                 'store/rows': {'store/rows', 'store/sql', 'store/base'},
                 'store/items': {'store/items', 'store/rows', 'store/sql', 'store/base'}}
# The self-test's own allowances, in place of the project's.
PLANTED_ALLOWED = {('forward', 'store/n.h', 'UploadOperation'): 1,
                   ('member', 'views/v.cc', 'Database::Prepare'): 2,
                   ('header', 'host/h.cc', 'sqlite3.h'): 3,
                   ('forward', 'store/n.h', 'Gone'): 4}
SQLITE_RULE = 'sqlite3.h is for store/, bench/ and tests alone'
BY_HAND = "declares sqlite3.h's {} by hand: include the header"
PLANTED_EXPECTED = {
    ('platform/p.cc', 2, 'platform/ may not include bindings/'),
    ('store/s.cc', 6, 'store/ may not include download/'),
    ('store/t.inc', 2, 'store/ may not include app/'),
    ('store/tests/s_test.cc', 2, 'store/tests may not include items/'),
    ('store/tests/s_test.cc', 3, 'store/tests may not include download/'),
    ('store/n.h', 1, "store/ may not name views/'s MultiColumnView"),
    ('exchange/x.cc', 1, SQLITE_RULE),
    ('exchange/y.h', 1, SQLITE_RULE),
    ('exchange/y.h', 2, SQLITE_RULE),
    ('exchange/x.cc', 9, "exchange/ defines a member of store/'s Database"),
    ('exchange/x.cc', 13, "exchange/ defines a member of store/'s Database"),
    ('exchange/x.cc', 14, "exchange/ defines a member of store/'s Row"),
    ('exchange/x.cc', 15, "exchange/ defines a member of store/'s Database"),
    ('exchange/x.cc', 16, "exchange/ defines a member of store/'s Database"),
    ('exchange/x.cc', 18, "exchange/ defines a member of store/'s Database"),
    ('exchange/x.cc', 21, "exchange/ defines a member of store/'s Database"),
    ('exchange/fuzz/x_fuzzer.cc', 2, "exchange/ may not name views/'s Grid"),
    ('upload/w.h', 6, "upload/ may not name views/'s Grid"),
    ('upload/w.h', 9, "upload/ may not name views/'s Grid"),
    ('download/tests/t_test.cc', 1, "download/tests may not name app/'s Tally"),
    ('exchange/z.cc', 1, "exchange/ defines a member of store/'s Cursor"),
    ('download/d.h', 4, "download/ may not name views/'s Grid"),
    ('download/d.cc', 2, 'only tests and bench may include testing/'),
    ('host/h.cc', 1, 'only tests and bench may include testing/'),
    ('store/CMakeLists.txt', 2, 'store/ compiles a source of download'),
    ('store/CMakeLists.txt', 6, 'store/ may not link download/'),
    ('store/CMakeLists.txt', 9, 'store/tests may not link download/'),
    ('download/CMakeLists.txt', 3, "download/ changes store/'s target ryx_store"),
    ('download/CMakeLists.txt', 4, 'download/ compiles a source of store'),
    ('download/CMakeLists.txt', 6, "download/ changes app/'s target ryx_app"),
    ('app/CMakeLists.txt', 1, 'app/ compiles a source of views'),
    ('planted table', 4, 'allows what nothing needs: remove the line'),
    ('views/v.cc', 1, SQLITE_RULE),
    ('views/y.h', 1, SQLITE_RULE),
    ('views/call.cc', 6, SQLITE_RULE),
    ('views/call.cc', 7, SQLITE_RULE),
    ('items/decl.h', 1, BY_HAND.format('sqlite3_exec')),
    ('store/decl.cc', 2, BY_HAND.format('sqlite3_open')),
    ('store/decl.cc', 3, BY_HAND.format('sqlite3_errmsg')),
    ('views/tests/decl_test.cc', 1, BY_HAND.format('sqlite3_step')),
    ('store/f.h', 2, "store/ may not befriend views/'s MultiColumnView"),
    ('store/f.h', 3, "store/ may not befriend upload/'s UploadOperation"),
    ('store/f.h', 4, "store/ may not befriend views/'s Grid"),
    ('download/tests/f_test.cc', 2, "download/tests may not befriend upload/'s UploadOperation"),
    ('store/free.h', 1, "store/ declares views/'s free function CountRows"),
    ('download/tests/free_test.cc', 1, "download/tests declares views/'s free function CountRows"),
    ('views/raw.cc', 1, 'store/internal/ is for store/ alone'),
    ('views/tests/raw_test.cc', 1, 'store/internal/ is for store/ alone'),
    ('bench/raw.cc', 1, 'store/internal/ is for store/ alone'),
    ('views/core.cc', 1, 'store/sql/internal/ is for store/ alone'),
    ('views/fixture.cc', 1, 'store/test_support/ is for tests and benchmarks alone'),
    ('store/fixture.cc', 1, 'store/test_support/ is for tests and benchmarks alone'),
    ('store/base/b.h', 1, 'store/base/ may not include store/sql/'),
    ('store/base/b.h', 3, "store/base/ may not name store/sql/'s Cell"),
    ('store/sql/q.h', 2, 'store/sql/ may not include store/rows/'),
    ('store/sql/q.h', 3, "store/sql/ may not name store/'s Keeper"),
    ('store/sql/q.h', 4, "store/sql/ may not name store/rows/'s Rower"),
    ('store/sql/q.h', 6, "store/sql/ may not befriend store/rows/'s Rower"),
    ('store/sql/q.h', 7, "store/sql/ may not befriend store/'s Keeper"),
    ('store/sql/CMakeLists.txt', 3, 'store/sql/ may not link store/rows/'),
    ('store/rows/r.h', 2, 'store/rows/ may not include store/'),
    ('store/rows/CMakeLists.txt', 3, 'store/rows/ may not link store/'),
    ('store/items/i.h', 2, 'store/items/ may not include store/'),
    ('store/items/i.h', 4, "store/items/ may not name store/'s Database"),
    ('store/items/i.h', 7, "store/items/ may not befriend store/'s Database"),
}

# A tree that CMake configures: links and sources that only the configured
# build shows, through a variable, a generator expression, and one that
# evaluates to nothing; a source generated into the build tree is no one's.
CONFIGURED = {
    'CMakeLists.txt': ('cmake_minimum_required(VERSION 3.25)\nproject(planted LANGUAGES CXX)\n'
                       'include({layers})\n'
                       'foreach(dir platform store download)\n  add_subdirectory(${{dir}})\n'
                       'endforeach()\nryx_write_layer_links()\n'),
    'platform/CMakeLists.txt': ('add_library(ryx_platform STATIC p.cc)\nset(above ryx_store)\n'
                                'add_library(ryx_platform_headers INTERFACE)\n'
                                'target_link_libraries(ryx_platform_headers INTERFACE ${above})\n'),
    'store/CMakeLists.txt': ('set(store_libs ryx_platform ryx_download)\n'
                             'add_library(ryx_store STATIC s.cc)\n'
                             'target_link_libraries(ryx_store PRIVATE ${store_libs})\n'
                             'add_executable(store_tests tests/s_test.cc)\n'
                             'target_link_libraries(store_tests PRIVATE ryx_store\n'
                             '  $<$<BOOL:ON>:ryx_platform> $<$<BOOL:OFF>:ryx_download>)\n'
                             'set(below download)\nset(more ${PROJECT_SOURCE_DIR}/${below}/d.cc)\n'
                             'file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/g.cc "")\n'
                             'target_sources(ryx_store PRIVATE ${more} '
                             '${CMAKE_CURRENT_BINARY_DIR}/g.cc)\n'
                             'add_executable(store_more_tests tests/t_test.cc)\n'
                             'target_link_libraries(store_more_tests PRIVATE '
                             '$<$<BOOL:ON>:ryx_download>)\n'),
    'download/CMakeLists.txt': ('add_library(ryx_download STATIC d.cc)\n'
                                'target_link_libraries(ryx_download PUBLIC ryx_store)\n'),
    'platform/p.cc': '', 'store/s.cc': '', 'store/tests/s_test.cc': '', 'store/tests/t_test.cc': '',
    'download/d.cc': '',
}
CONFIGURED_EXPECTED = {
    ('platform/CMakeLists.txt', None, 'platform/ may not link store/'),
    ('store/CMakeLists.txt', None, 'store/ may not link download/'),
    ('store/CMakeLists.txt', None, 'store/ compiles a source of download'),
    ('store/CMakeLists.txt', None, 'store/tests may not link download/'),
}


def plant(root, tree):
    for path, text in tree.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), 'w') as f:
            f.write(text)


def compare(name, expected, found):
    for v in sorted(expected - found, key=str):
        print(f'{name}: not reported:', *v)
    for v in sorted(found - expected, key=str):
        print(f'{name}: reported wrongly:', *v)
    return found == expected


def configure(cmake, root):
    """Configures the planted tree at `root` into root/build; the build folder, or None."""
    build = os.path.join(root, 'build')
    command = [cmake, '-S', root, '-B', build] + (['-G', 'Ninja'] if shutil.which('ninja') else [])
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=45)
    except subprocess.TimeoutExpired:
        print('configuring the planted tree took over 45 seconds')
        return None
    if done.returncode != 0:
        print(done.stdout)
        return None
    return build


def self_test(cmake):
    """Plants violations and clean lines in two small trees and checks what is reported."""
    table = read_table(os.path.join(HERE, 'layers.txt'))._replace(
        path='planted table', allowed=PLANTED_ALLOWED, rooms=PLANTED_ROOMS)
    root = tempfile.mkdtemp()
    try:
        plant(os.path.join(root, 'text'), PLANTED)
        found = {(v.path, v.line, v.rule) for v in check(os.path.join(root, 'text'), table)}
        passed = compare('text', PLANTED_EXPECTED, found)
        configured = os.path.join(root, 'configured')
        plant(configured, {path: text.format(layers=os.path.join(os.path.dirname(HERE), 'cmake',
                                                                 'RyxLayers.cmake'))
                           if path == 'CMakeLists.txt' else text
                           for path, text in CONFIGURED.items()})
        build = configure(cmake, configured)
        found = {(v.path, v.line, v.rule) for v in check(configured, table._replace(allowed={}),
                                                         build)} if build else set()
        passed = compare('configured', CONFIGURED_EXPECTED, found) and passed
    finally:
        shutil.rmtree(root)
    print('self-test', 'passed' if passed else 'FAILED')
    return 0 if passed else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--root', default=os.path.dirname(HERE), help='the project root')
    parser.add_argument('--table', default=os.path.join(HERE, 'layers.txt'))
    parser.add_argument('--build', help='a configured build tree, whose links are checked too')
    parser.add_argument('--summary', action='store_true',
                        help='count the violations per pair of folders instead of listing them')
    parser.add_argument('--self-test', action='store_true')
    parser.add_argument('--cmake', default='cmake', help='the cmake that the self-test runs')
    args = parser.parse_args()
    if args.self_test:
        return self_test(args.cmake)
    violations = check(args.root, read_table(args.table), args.build)
    if args.summary:
        print('\n'.join(summary(violations)))
    else:
        for v in violations:
            print(f'{v.path}:{v.line}: {v.what}: {v.rule}' if v.line else
                  f'{v.path}: {v.what}: {v.rule}')
    return 1 if violations else 0


if __name__ == '__main__':
    sys.exit(main())
