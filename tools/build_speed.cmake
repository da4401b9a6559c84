# Compile time. Nearly all of a build goes into parsing the Qt and standard
# headers again for every file, so:
# - the layers' libraries, the application's and each test binary are compiled
#   in unity batches (several .cpp files of one target per compiler run): names
#   in an anonymous namespace or declared static must then differ between the
#   files of one layer, and between the test files of one folder (the rule for
#   test files is in tests/CMakeLists.txt);
# - the heavy headers are precompiled once for the component and once for the
#   tests, and every other target reuses one of the two (all targets of a build
#   share their compile flags);
# - the sanitizer builds keep line tables only (-g1): their reports still name
#   file and line;
# - the test binaries and the benchmarks run moc only when one of their files
#   needs it (an empty moc file compiled against the precompiled headers costs
#   some seconds);
# - links go through lld when the system has it (run.sh installs it).
option(QV_UNITY_BUILD "Compile the libraries in unity batches" ON)
option(QV_PCH "Precompile the Qt, standard and test headers" ON)
option(QV_FAST_LINKER "Link with lld when available" ON)

if(QV_SANITIZE OR QV_TSAN)
  add_compile_options(-g1)
endif()

if(QV_FAST_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QV_HAVE_LLD)
  if(QV_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# The headers nearly every file of the component reads.
set(QV_PCH_HEADERS
  <algorithm> <atomic> <chrono> <cmath> <cstdint> <functional> <map> <memory>
  <mutex> <optional> <string> <thread> <vector>
  <QByteArray> <QColor> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QFont>
  <QHash> <QImage> <QMouseEvent> <QPainter> <QRegularExpression> <QString>
  <QStringList> <QWidget>)

# qv_precompile(target owner [headers...]): `target` reuses the headers
# precompiled for `owner`; a target given itself as owner precompiles the
# common headers and the ones given after the owner.
function(qv_precompile target owner)
  if(NOT QV_PCH)
    return()
  endif()
  if(target STREQUAL owner)
    target_precompile_headers(${target} PRIVATE ${QV_PCH_HEADERS} ${ARGN})
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

# Files per unity batch. Larger batches cost less in all, smaller ones keep
# both cores busy.
set(QV_UNITY_BATCH 16 CACHE STRING "Source files per unity batch of a library")
set(QV_UNITY_TEST_BATCH 8 CACHE STRING "Test files per unity batch of a test binary")

# qv_unity(target [batch]): compile `target` in unity batches of `batch` files
# (QV_UNITY_BATCH when not given).
function(qv_unity target)
  if(QV_UNITY_BUILD)
    set(batch ${QV_UNITY_BATCH})
    if(ARGC GREATER 1)
      set(batch ${ARGV1})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# qv_moc_when_needed(target sources): moc runs for `target` only when one of
# `sources` declares a Q_OBJECT, Q_GADGET or Q_NAMESPACE or includes a .moc
# file. The files are read when CMake configures: after adding such a
# declaration to an existing file, configure again.
function(qv_moc_when_needed target sources)
  set(needs_moc OFF)
  foreach(src ${sources})
    file(STRINGS ${src} moc_input REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \".*\\.moc\"")
    if(moc_input)
      set(needs_moc ON)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${needs_moc})
endfunction()
