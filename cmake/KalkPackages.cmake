# make deb: Debian packages of the install, built by CPack, one package for each install
# component, from a build folder configured for the prefix /usr (whose library folder is then
# Debian's multiarch one, lib/x86_64-linux-gnu):
#
#   kalk          Programs     kalk and lister, their manual pages, kalk's bash completion
#   libkalk1      Runtime      libkalk.so.1
#   libkalk-dev   Development  the headers, libkalk.a, libkalk.so, the CMake package, kalk.pc
#   python3-kalk  Python       the Python module (python/), where the build has it
#
# kalk and lister carry the engine inside (kalk links libkalk.a, lister its modules), so kalk
# depends on no libkalk1; libkalk-dev depends on the libkalk1 of its own version. The other
# dependencies come from dpkg-shlibdeps, and libkalk1's shlibs file from its soname. What
# Debian asks of every package beyond the install (a copyright file and a changelog in
# share/doc/PACKAGE, manual pages compressed, lintian's overrides) is added to the packages'
# files alone by KalkDebianFiles.cmake, so that make install stays as it is.

set(KALK_DEB_MAINTAINER "kalk maintainers <kalk-maintainers@example.org>"
    CACHE STRING "The Maintainer field of the Debian packages (make deb)")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Programs Runtime Development)
set(CPACK_PACKAGE_NAME kalk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KALK_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# a program built against this version runs with any later libkalk1 of the same soname
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/KalkDebianFiles.cmake)
set(CPACK_KALK_DEBIAN_FILES ${PROJECT_SOURCE_DIR}/cmake/debian)
set(CPACK_KALK_MANDIR ${CMAKE_INSTALL_MANDIR})
string(TIMESTAMP CPACK_KALK_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# The first line of each description is its synopsis (the project's one-line description is
# not put before it: the empty summary keeps CPack from doing so).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME kalk)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION math)
# kalk opens libedit at run time for line editing in an interactive session
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS libedit2)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "scientific calculator for the command line, in 80-bit precision
kalk evaluates expressions given as arguments, read from a pipe or typed at a
terminal (with line editing, history and completion of names) in the 80-bit
extended real of the x87 unit: arithmetic with integer division, remainders,
powers and factorials, 36 built-in functions in degrees, radians or grads,
42 physical and mathematical constants with their units, and variables. Every
fault is reported as a code, a position and a short text; --json gives one
JSON object a line for scripts. lister prints the constants. The programs'
texts are in Czech.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkalk1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# ldconfig runs through the trigger when the package is installed or removed
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/libkalk1.triggers ${PROJECT_BINARY_DIR}/debian/libkalk1/triggers
               COPYONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/libkalk1/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "scientific-calculator engine in the 80-bit extended real (library)
libkalk evaluates calculator expressions in the 80-bit extended real of the
x87 unit and gives other programs the engine through a C++ and a C interface:
engines as objects, a default engine for each thread, compiled expressions
run on many rows at once, host functions, and every error as a code, a
position and a text.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkalk-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "scientific-calculator engine in the 80-bit extended real (development)
libkalk evaluates calculator expressions in the 80-bit extended real of the
x87 unit and gives other programs the engine through a C++ and a C interface.
.
This package holds the headers kalk/kalk.h, kalk/kalk_c.h and
kalk/kalk_errors.h, the static library, the CMake package (find_package(Kalk))
and kalk.pc for pkg-config.")

# python3-kalk: the Python module, whose install rules (python/) put it into the component
# Python. Its dependencies beyond dpkg-shlibdeps' are those that dh_python3 and dh_numpy3 give
# such a module: an extension built for CPython X.Y loads in X.Y alone, and one compiled against
# numpy's C interface needs a numpy of the same ABI (Debian's numpy writes its ABI and the
# oldest numpy of its interface into /usr/share/numpy3/versions).
get_cmake_property(KALK_INSTALL_COMPONENTS COMPONENTS)
if("Python" IN_LIST KALK_INSTALL_COMPONENTS)
  list(APPEND CPACK_COMPONENTS_ALL Python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-kalk)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print('%d;%d' % sys.version_info[:2])"
                  OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT version MATCHES "^3;[0-9]+$")
    message(FATAL_ERROR "make deb: the version of ${Python3_EXECUTABLE}, which the package kalk is built for, is unknown")
  endif()
  list(GET version 1 minor)
  math(EXPR next "${minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.${minor}~), python3 (<< 3.${next})")
  if(EXISTS /usr/share/numpy3/versions)
    file(STRINGS /usr/share/numpy3/versions abi REGEX "^abi [0-9]+$")
    file(STRINGS /usr/share/numpy3/versions oldest REGEX "^api-min-version ")
    string(REGEX REPLACE "^abi " "" abi "${abi}")
    string(REGEX REPLACE "^api-min-version " "" oldest "${oldest}")
    string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ", python3-numpy (>= ${oldest}), python3-numpy-abi${abi}")
  endif()
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "scientific-calculator engine in the 80-bit extended real (Python 3)
libkalk evaluates calculator expressions in the 80-bit extended real of the
x87 unit. The module kalk gives Python its engines, compiled expressions run
over numpy arrays, and every value as numpy.longdouble, bit for bit.")
endif()

include(CPack)
