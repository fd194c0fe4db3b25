#!/usr/bin/env python3
"""Writes a program that references everything include/ declares.

Linked against the shared library alone, the program fails to link when a
function, static member or type information that include/ declares is not
exported (or not defined). It references public non-virtual functions by
address, virtual ones through a qualified call, protected ones from a derived
class, and each class's type information through typeid. None of it runs.

Usage: generate.py <include dir> <output .cpp> [extra clang arguments...]
"""
import os
import sys

import clang.cindex as ci

K = ci.CursorKind


def parse(include_dir, extra_args):
    headers = sorted(h for h in os.listdir(include_dir) if h.endswith(".h"))
    source = "".join('#include "%s"\n' % h for h in headers)
    index = ci.Index.create()
    unit = index.parse("all_headers.cpp", args=["-x", "c++", "-std=c++17", "-I", include_dir] + extra_args,
                       unsaved_files=[("all_headers.cpp", source)])
    errors = [d for d in unit.diagnostics if d.severity >= ci.Diagnostic.Error]
    if errors:
        sys.exit("link check: the exported headers do not parse:\n" + "\n".join(str(d) for d in errors))
    return unit


def in_headers(cursor, include_dir):
    location = cursor.location.file
    return location is not None and os.path.dirname(os.path.abspath(location.name)) == include_dir


def qualified(cursor):
    parts = []
    while cursor is not None and cursor.kind != K.TRANSLATION_UNIT:
        parts.append(cursor.spelling)
        cursor = cursor.semantic_parent
    return "::" + "::".join(reversed(parts))


def type_of(t):
    return "QmId<%s>" % t.get_canonical().spelling


def is_deleted(cursor):
    return cursor.availability == ci.AvailabilityKind.NOT_AVAILABLE


def arguments(cursor):
    return [type_of(a.type) for a in cursor.get_arguments()]


def parameter_list(cursor):
    types = arguments(cursor)
    if cursor.type.is_function_variadic():
        types.append("...")
    return ", ".join(types)


def qualifiers(cursor):
    text = " const" if cursor.is_const_method() else ""
    spelling = cursor.type.spelling
    if spelling.endswith("&&"):
        text += " &&"
    elif spelling.endswith("&"):
        text += " &"
    return text


def any_call_arguments(cursor):
    return ", ".join("QmAny<%s>()" % t for t in arguments(cursor))


class Writer:
    def __init__(self):
        self.bodies = []   # statements of the never-run function
        self.probes = []   # derived classes that reach protected members

    def function(self, cursor):
        self.bodies.append("QmKeep(static_cast<%s (*)(%s)>(&%s));" %
                           (type_of(cursor.result_type), parameter_list(cursor), qualified(cursor)))

    def member(self, cls_name, cursor, holder):
        """The statement that references one member function; holder names the
        class through which it is reached (the class itself, or a probe)."""
        result = type_of(cursor.result_type)
        args = parameter_list(cursor)
        if cursor.is_static_method():
            return "QmKeep(static_cast<%s (*)(%s)>(&%s::%s));" % (result, args, holder, cursor.spelling)
        if cursor.is_virtual_method():
            return "QmAny<%s*>()->%s::%s(%s);" % (holder, cls_name, cursor.spelling, any_call_arguments(cursor))
        return "QmKeep(static_cast<%s (%s::*)(%s)%s>(&%s::%s));" % (result, cls_name, args, qualifiers(cursor),
                                                                   holder, cursor.spelling)

    def record(self, cursor):
        name = qualified(cursor)
        self.bodies.append("QmKeep(&typeid(%s));" % name)
        abstract = cursor.is_abstract_record()
        final = any(c.kind == K.CXX_FINAL_ATTR for c in cursor.get_children())
        protected = []
        for child in cursor.get_children():
            access = child.access_specifier
            if access not in (ci.AccessSpecifier.PUBLIC, ci.AccessSpecifier.PROTECTED):
                continue
            if access == ci.AccessSpecifier.PROTECTED and final:
                continue
            if child.kind in (K.STRUCT_DECL, K.CLASS_DECL) and child.is_definition() and access == ci.AccessSpecifier.PUBLIC:
                self.record(child)
                continue
            if child.kind == K.VAR_DECL:
                holder = name if access == ci.AccessSpecifier.PUBLIC else None
                statement = "QmKeep(&%%s::%s);" % child.spelling
                (self.bodies.append(statement % name) if holder else protected.append(statement))
                continue
            if is_deleted(child) or child.is_default_method():
                continue
            if child.kind == K.CXX_METHOD and not child.is_pure_virtual_method():
                if access == ci.AccessSpecifier.PUBLIC:
                    self.bodies.append(self.member(name, child, name))
                else:
                    protected.append(self.member(name, child, "%s"))
            elif child.kind == K.CONSTRUCTOR and access == ci.AccessSpecifier.PUBLIC and not abstract:
                self.bodies.append("::new (QmAny<void*>()) %s(%s);" % (name, any_call_arguments(child)))
            elif child.kind == K.DESTRUCTOR and access == ci.AccessSpecifier.PUBLIC and not child.is_pure_virtual_method():
                self.bodies.append("QmAny<%s*>()->%s::~%s();" % (name, name, cursor.spelling))
        if protected:
            probe = "QmProbe%d" % len(self.probes)
            lines = [s % probe if "%s" in s else s for s in protected]
            self.probes.append("struct %s : %s\n{\n    static void Touch()\n    {\n        %s\n    }\n};\n" %
                               (probe, name, "\n        ".join(lines)))
            self.bodies.append("%s::Touch();" % probe)

    def walk(self, cursor, include_dir):
        for child in cursor.get_children():
            if child.kind == K.NAMESPACE:
                if child.spelling:
                    self.walk(child, include_dir)
                continue
            if not in_headers(child, include_dir):
                continue
            if child.kind == K.FUNCTION_DECL and child.linkage == ci.LinkageKind.EXTERNAL and not is_deleted(child):
                self.function(child)
            elif child.kind in (K.STRUCT_DECL, K.CLASS_DECL) and child.is_definition() and child.spelling:
                self.record(child)
            elif child.kind == K.VAR_DECL and child.linkage == ci.LinkageKind.EXTERNAL:
                self.bodies.append("QmKeep(&%s);" % qualified(child))

    def text(self, headers):
        out = ["// Generated by tests/link_check/generate.py from include/; not run, only linked.",
               "#include <cstdlib>", "#include <new>", "#include <typeinfo>", ""]
        out += ['#include "%s"' % h for h in headers]
        out += ["", "namespace {", "",
                "template <typename T>", "using QmId = T;", "",
                "// Stands for an argument of any type; never called.",
                "template <typename T>", "T QmAny()", "{", "    std::abort();", "}", "",
                "// Keeps a reference alive so that the compiler cannot drop it.",
                "template <typename T>", "void QmKeep(const T& value)", "{",
                '    asm volatile("" : : "r"(&value) : "memory");', "}", ""]
        out += self.probes
        out += ["void QmTouchEverything()", "{"] + ["    " + b for b in self.bodies] + ["}", "", "} // namespace", ""]
        out += ["int main(int argc, char**)", "{",
                "    // Never true: the references are linked, not run.",
                "    if (argc < 0)", "        QmTouchEverything();", "    return 0;", "}", ""]
        return "\n".join(out)


def main():
    include_dir = os.path.abspath(sys.argv[1])
    unit = parse(include_dir, sys.argv[3:])
    writer = Writer()
    writer.walk(unit.cursor, include_dir)
    headers = sorted(h for h in os.listdir(include_dir) if h.endswith(".h"))
    text = writer.text(headers)
    old = open(sys.argv[2]).read() if os.path.exists(sys.argv[2]) else None
    if old != text:
        with open(sys.argv[2], "w") as f:
            f.write(text)


main()
