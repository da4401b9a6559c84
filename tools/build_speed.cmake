# Compile time. Nearly all of a build goes into parsing the Qt and standard
# headers again for every file, so:
# - the layers' libraries and the application's are compiled in unity batches
#   (several .cpp files of one library per compiler run): names in an anonymous
#   namespace or declared static must then differ between the files of one
#   layer. The test binaries are not, so each test file keeps its own helpers;
# - the heavy headers are precompiled once for the component and once for the
#   tests, and every other target reuses one of the two (all targets of a build
#   share their compile flags);
# - the sanitizer builds keep line tables only (-g1): their reports still name
#   file and line;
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

# qv_unity(target): compile `target` in unity batches.
function(qv_unity target)
  if(QV_UNITY_BUILD)
    # Larger batches cost less in all, smaller ones keep both cores busy.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()
