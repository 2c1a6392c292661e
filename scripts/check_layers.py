#!/usr/bin/env python3
"""Checks that the top-level folders keep to their floors (layers.txt).

Reports, one line each, every #include of a header from a folder that the
including folder may not use, every CMakeLists.txt line that compiles
another folder's sources or adds sources to or links into another folder's
target, and every library a folder's own target links from a folder it may
not use. Exits 1 if there is any.

  check_layers.py [--root DIR] [--table FILE] [--summary] [--self-test]

Includes resolve as the build resolves them: a quoted name first beside the
including file, then from the project root; the SOAP headers that soapcpp2
generates into the build tree (envH.h, csH.h, asAccountProxy.h, ...) belong
to bindings/; anything else is a system header and is ignored.
"""
import argparse
import collections
import itertools
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_EXTS = ('.cc', '.cpp', '.c', '.h', '.hpp', '.inc')
TEST_EXTRAS = {'testing', 'items', 'settings'}
GENERATED = re.compile(r'^\w+(H|Stub|Proxy|Service)\.h$|\.nsmap$')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SKIP_DIR = re.compile(r'^(\..*|build.*|out|CMakeFiles|__pycache__)$')
# Commands that define a target, and the target name they make of their first argument.
DEFINES = {'add_library': '{}', 'add_executable': '{}', 'ryx_add_test': '{}',
           'ryx_add_service_binding': 'ryx_bindings_{}'}

CMAKE_TOKEN = re.compile(r'"(?:\\.|[^"\\])*"|#[^\n]*|[()]|[^\s()#"]+|\n')

Violation = collections.namedtuple('Violation', 'path line what rule source target')


def read_table(path):
    """{folder: folders it may include, itself among them}."""
    listed = collections.OrderedDict()
    with open(path) as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                folder, _, allowed = line.partition(':')
                listed[folder.strip()] = allowed.split()
    everything = [f for f in listed if f != 'testing']
    floors = {}
    for folder, allowed in listed.items():
        floors[folder] = {folder}
        for name in allowed:
            if name != '*' and name not in listed:
                sys.exit(f'{path}: {folder} names {name}, which has no line of its own')
            floors[folder].update(everything if name == '*' else [name])
    return floors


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


def include_rule(floors, source, is_test, target):
    """The rule an include from `source` into `target` breaks, or None."""
    if source not in floors:
        return f'{source}/ has no floor in the table'
    if target in floors[source] or (is_test and target in TEST_EXTRAS):
        return None
    if target == 'testing':
        return 'only tests and bench may include testing/'
    return f'{source}/{"tests" if is_test else ""} may not include {target}/'


def check_includes(root, floors, folders, paths):
    for path in paths:
        if not path.endswith(SOURCE_EXTS):
            continue
        source, is_test = path.split('/')[0], 'tests' in path.split('/')[1:-1]
        with open(os.path.join(root, path), errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = included_folder(root, path, m.group(1), m.group(2), folders)
                if target is None or target == source:
                    continue
                rule = include_rule(floors, source, is_test, target)
                if rule:
                    close = '>' if m.group(1) == '<' else '"'
                    what = f'#include {m.group(1)}{m.group(2)}{close}'
                    yield Violation(path, number, what, rule, source, target)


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


def check_cmake(root, floors, folders, paths):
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
                        folder not in floors:
                    continue
                is_test = args[0][0] in tests
                if used in floors[folder] or (is_test and used in TEST_EXTRAS):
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


def check(root, table):
    floors = read_table(table)
    paths = list(files(root))
    folders = set(floors) | {p.split('/')[0] for p in paths}
    return (list(check_includes(root, floors, folders, paths)) +
            list(check_cmake(root, floors, folders, paths)))


def summary(violations):
    lines = []
    for kind, pick in (('includes', lambda v: v.what.startswith('#include')),
                       ('CMake lines', lambda v: not v.what.startswith('#include'))):
        pairs = collections.defaultdict(list)
        for v in violations:
            if pick(v):
                pairs[(v.source, v.target)].append(v)
        lines.append(f'{kind} outside the floors, by folder pair:')
        for (source, target), found in sorted(pairs.items(), key=lambda kv: (-len(kv[1]), kv[0])):
            count = len({v.path for v in found})
            lines.append(f'  {source:>9} -> {target:<9} {len(found):4} in {count} file(s)')
        lines.append(f'  total {sum(len(found) for found in pairs.values())}')
    return lines


def self_test():
    """Plants violations and clean includes in a small tree and checks what is reported."""
    planted = {
        'platform/p.h': '',
        'platform/p.cc': '#include "platform/p.h"\n#include "csH.h"\n',
        'store/s.h': '#include <vector>\n',
        'store/s.cc': ('#include "s.h"\n#include "platform/p.h"\n#include <vector>\n'
                       '#include "sqlite3.h"\n#include "envH.h"\n#include "download/d.h"\n'),
        'store/t.inc': '// #include "app/a.h"\n  #  include "app/a.h"\n',
        'store/tests/s_test.cc': ('#include "testing/f.h"\n#include "items/i.h"\n'
                                  '#include "download/d.h"\n'),
        'download/d.h': '#include "store/s.h"\n',
        'download/d.cc': '#include "d.h"\n#include "testing/f.h"\n#include "csCampaignProxy.h"\n',
        'testing/f.h': '#include <gtest/gtest.h>\n',
        'bench/b.cc': '#include "testing/f.h"\n#include "download/d.h"\n',
        'host/h.cc': '#include "testing/f.h"\n#include "app/a.h"\n',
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
    }
    expected = {
        ('platform/p.cc', 2, 'platform/ may not include bindings/'),
        ('store/s.cc', 6, 'store/ may not include download/'),
        ('store/t.inc', 2, 'store/ may not include app/'),
        ('store/tests/s_test.cc', 3, 'store/tests may not include download/'),
        ('download/d.cc', 2, 'only tests and bench may include testing/'),
        ('host/h.cc', 1, 'only tests and bench may include testing/'),
        ('store/CMakeLists.txt', 2, 'store/ compiles a source of download'),
        ('store/CMakeLists.txt', 6, 'store/ may not link download/'),
        ('store/CMakeLists.txt', 9, 'store/tests may not link download/'),
        ('download/CMakeLists.txt', 3, "download/ changes store/'s target ryx_store"),
        ('download/CMakeLists.txt', 4, 'download/ compiles a source of store'),
        ('download/CMakeLists.txt', 6, "download/ changes app/'s target ryx_app"),
        ('app/CMakeLists.txt', 1, 'app/ compiles a source of views'),
    }
    root = tempfile.mkdtemp()
    try:
        for path, text in planted.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        found = {(v.path, v.line, v.rule) for v in check(root, os.path.join(HERE, 'layers.txt'))}
    finally:
        shutil.rmtree(root)
    for v in sorted(expected - found):
        print('not reported:', *v)
    for v in sorted(found - expected):
        print('reported wrongly:', *v)
    print('self-test', 'passed' if found == expected else 'FAILED')
    return 0 if found == expected else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--root', default=os.path.dirname(HERE), help='the project root')
    parser.add_argument('--table', default=os.path.join(HERE, 'layers.txt'))
    parser.add_argument('--summary', action='store_true',
                        help='count the violations per pair of folders instead of listing them')
    parser.add_argument('--self-test', action='store_true')
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    violations = check(args.root, args.table)
    if args.summary:
        print('\n'.join(summary(violations)))
    else:
        for v in violations:
            print(f'{v.path}:{v.line}: {v.what}: {v.rule}')
    return 1 if violations else 0


if __name__ == '__main__':
    sys.exit(main())
