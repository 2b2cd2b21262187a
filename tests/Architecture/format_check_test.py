#!/usr/bin/env python3
"""The layout check (.ci/format-check) on small repositories of its own.

Each case builds a repository with the project's .clang-format and the check, makes
commits and asks the check: a changed line laid out otherwise fails, an untouched
old line does not, and the base is the fork from main, else the previous commit.

Usage: format_check_test.py [SOURCE_DIR]
"""
import os
import shutil
import subprocess
import sys
import tempfile

GOOD = "int Add(int a, int b) { return a + b; }\n"
BAD = "int  Sub( int a,int b ){return a-b;}\n"


def git(repo, *args):
    subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@t", *args], cwd=repo, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write(repo, name, text):
    with open(os.path.join(repo, name), "w") as f:
        f.write(text)


def commit(repo, message):
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", message)


def check(repo, env=None):
    result = subprocess.run([os.path.join(repo, ".ci", "format-check")], cwd=repo, capture_output=True, text=True,
                            env={**os.environ, **(env or {})})
    return result.returncode, result.stdout + result.stderr


def new_repo(source):
    repo = tempfile.mkdtemp()
    git(repo, "init", "-q", "-b", "main")
    shutil.copy(os.path.join(source, ".clang-format"), repo)
    os.makedirs(os.path.join(repo, ".ci"))
    shutil.copy(os.path.join(source, ".ci", "format-check"), os.path.join(repo, ".ci"))
    # An old file that predates the layout: its lines stay as they are.
    write(repo, "old.cpp", BAD)
    commit(repo, "the old tree")
    return repo


def main(argv):
    source = os.path.abspath(argv[0] if argv else os.path.join(os.path.dirname(__file__), "..", ".."))
    cases = []

    def case(what, expect_pass, repo, env=None):
        code, out = check(repo, env)
        if (code == 0) != expect_pass:
            cases.append(f"{what}: exit {code}\n{out}")

    repo = new_repo(source)
    write(repo, "old.cpp", BAD + GOOD)
    commit(repo, "a formatted line added to an old file")
    case("a formatted line in an unformatted file, on main", True, repo)

    write(repo, "old.cpp", BAD + GOOD + BAD.replace("Sub", "Mul"))
    commit(repo, "an unformatted line added")
    case("an unformatted line in the last commit, on main", False, repo)

    write(repo, "new.h", "#pragma once\n" + GOOD)
    commit(repo, "a formatted new file")
    case("the last commit is formatted; the one before it is not looked at", True, repo)

    write(repo, "new.h", "#pragma once\n" + GOOD + BAD)
    case("an unformatted line not yet committed", False, repo)
    git(repo, "checkout", "-q", "--", "new.h")

    git(repo, "checkout", "-q", "-b", "topic")
    write(repo, "topic.cpp", BAD)
    commit(repo, "an unformatted file on a branch")
    write(repo, "topic2.cpp", GOOD)
    commit(repo, "a formatted file on top")
    case("an unformatted line of an earlier commit of the branch", False, repo)

    git(repo, "checkout", "-q", "main")
    git(repo, "branch", "-q", "-D", "topic")
    write(repo, "data.json", "{ \"a\" :1 }\n")
    write(repo, "notes.md", BAD)
    commit(repo, "files that are not C++")
    case("files that are not C++", True, repo)

    write(repo, "old.cpp", BAD + GOOD)
    commit(repo, "a line taken out")
    case("lines taken out only", True, repo)

    git(repo, "mv", "old.cpp", "moved.cpp")
    commit(repo, "a file moved")
    case("an old file moved as it is", True, repo)

    case("a base given that takes in the unformatted line", False, repo,
         {"FORMAT_BASE": subprocess.run(["git", "rev-list", "--max-parents=0", "HEAD"], cwd=repo, capture_output=True,
                                        text=True).stdout.strip()})

    single = tempfile.mkdtemp()
    git(single, "init", "-q", "-b", "main")
    shutil.copy(os.path.join(source, ".clang-format"), single)
    os.makedirs(os.path.join(single, ".ci"))
    shutil.copy(os.path.join(source, ".ci", "format-check"), os.path.join(single, ".ci"))
    write(single, "a.cpp", BAD)
    commit(single, "the first commit")
    case("the first commit: nothing to compare with", True, single)

    shutil.rmtree(repo, ignore_errors=True)
    shutil.rmtree(single, ignore_errors=True)
    for line in cases:
        print("not as expected: " + line)
    print("format-check: " + ("failed" if cases else "each case as expected"))
    return 1 if cases else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
