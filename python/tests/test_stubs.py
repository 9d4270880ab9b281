"""The package as installed: its files, its type stubs against what the module has, and a
docstring for every call."""

import ast
import inspect
import os

import kalk
import kalk.dask


def installed_file(name):
    return os.path.join(os.environ["KALK_PYTHON_INSTALLED"], name)


def test_the_tests_import_the_installed_package():
    assert os.path.dirname(os.path.realpath(kalk.__file__)) == os.path.realpath(os.environ["KALK_PYTHON_INSTALLED"])
    for name in ["__init__.py", "_errors.py", "dask.py", "_kalk.pyi", "py.typed"]:
        assert os.path.isfile(installed_file(name)), name
    assert os.path.dirname(kalk._kalk.__file__) == os.path.dirname(kalk.__file__)


def stub_names():
    """The names the stubs declare at the top level, and those of each class."""
    tree = ast.parse(open(installed_file("_kalk.pyi"), encoding="utf-8").read())
    top, members = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top.add(node.name)
        elif isinstance(node, (ast.AnnAssign, ast.Assign)):
            targets = [node.target] if isinstance(node, ast.AnnAssign) else node.targets
            top.update(t.id for t in targets if isinstance(t, ast.Name))
        if isinstance(node, ast.ClassDef):
            members[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)} | {
                n.target.id for n in node.body if isinstance(n, ast.AnnAssign)}
    return top, members


def public(names):
    return {n for n in names if not n.startswith("_") or n in ("__call__", "__getitem__", "__setitem__",
                                                                "__delitem__", "__contains__", "__iter__",
                                                                "__len__", "__getstate__", "__setstate__")}


def test_the_stubs_declare_everything_the_module_has_and_nothing_else():
    top, members = stub_names()
    module = {name for name in dir(kalk._kalk) if not name.startswith("__")}
    assert public(module) == public(top)
    for cls in ["Engine", "Program"]:
        runtime = public(name for name in vars(getattr(kalk, cls)))
        assert runtime == public(members[cls]), cls
    for cls in ["NamedValue", "Line", "Meaning", "FunctionHelp"]:
        assert set(getattr(kalk, cls)._fields) == members[cls], cls


def test_every_call_has_a_docstring():
    for name in kalk.__all__:
        item = getattr(kalk, name)
        if callable(item):
            assert (item.__doc__ or "").strip(), name
    for cls in [kalk.Engine, kalk.Program]:
        assert len(cls.__doc__) > 200
        for name, member in inspect.getmembers(cls):
            if not name.startswith("_") or name in ("__call__", "__getitem__", "__setitem__", "__delitem__"):
                assert (member.__doc__ or "").strip(), f"{cls.__name__}.{name}"
    assert "bit for bit" in kalk.dask.evaluate.__doc__ + kalk.dask.__doc__
    assert "kalk.Error" in kalk.Error.__doc__ or "code" in kalk.Error.__doc__


def test_the_examples_of_the_docstrings_print_what_they_show():
    import doctest

    finder = doctest.DocTestFinder(exclude_empty=True)
    tests = finder.find(kalk, "kalk", globs={"kalk": kalk}) + finder.find(kalk.Engine, "kalk.Engine", globs={"kalk": kalk})
    assert sum(len(test.examples) for test in tests) >= 6
    runner = doctest.DocTestRunner()
    for test in tests:
        runner.run(test)
    assert runner.failures == 0
