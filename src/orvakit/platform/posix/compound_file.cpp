/*
 * Builds a compound file with one named stream on top of a FILE that the caller has already
 * opened. The constructor stacks three libgsf objects, a sink over the FILE, the compound file
 * over the sink and the stream inside it, and write() feeds the innermost one. finish() then
 * closes the stream and the compound file and flushes the FILE, so a caller knows the output is
 * complete only once finish() has returned. Failures in any of these steps are thrown as
 * PlatformError.
 */
#include "orvakit/platform/compound_file.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "orvakit/platform/error.h"

namespace orvakit::platform {

namespace {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using GsfPtr = std::unique_ptr<T, GObjectUnref>;

void close(GsfOutput* output, const std::string& what) {
  if (!gsf_output_close(output)) {
    const GError* error = gsf_output_error(output);
    throw PlatformError("cannot write the " + what + (error ? std::string(": ") + error->message : ""));
  }
}

}  // namespace

// Members are destroyed in reverse order: the stream is released before the compound file, and
// that before the sink it writes to.
struct CompoundStreamWriter::Container {
  GsfPtr<GsfOutput> sink;
  GsfPtr<GsfOutfile> outfile;
  GsfPtr<GsfOutput> stream;
  std::string streamName;
  std::FILE* file = nullptr;
};

CompoundStreamWriter::CompoundStreamWriter(std::FILE* file, const std::string& streamName)
    : container_(std::make_unique<Container>()) {
  // Runs gsf_init once per process, even when several threads construct their first writer
  // together.
  static std::once_flag initialised;
  std::call_once(initialised, [] { gsf_init(); });
  container_->streamName = streamName;
  container_->file = file;
  // The name only labels libgsf's messages; the file stays open (TRUE) for its owner.
  container_->sink.reset(gsf_output_stdio_new_FILE("compound file", file, TRUE));
  if (!container_->sink) throw PlatformError("cannot start a compound file");
  container_->outfile.reset(gsf_outfile_msole_new(container_->sink.get()));
  container_->stream.reset(gsf_outfile_new_child(container_->outfile.get(), streamName.c_str(), FALSE));
  if (!container_->outfile || !container_->stream) throw PlatformError("cannot start the stream " + streamName);
}

CompoundStreamWriter::~CompoundStreamWriter() = default;

void CompoundStreamWriter::write(const uint8_t* bytes, size_t size) {
  if (!gsf_output_write(container_->stream.get(), size, bytes))
    throw PlatformError("cannot write the stream " + container_->streamName);
}

void CompoundStreamWriter::finish() {
  // The stream must be closed first: closing the compound file writes its directory, which records
  // the stream's final size.
  close(container_->stream.get(), "stream " + container_->streamName);
  close(GSF_OUTPUT(container_->outfile.get()), "compound file");
  // libgsf leaves a file it does not own unchecked: a refused write shows only here.
  if (std::fflush(container_->file) != 0 || std::ferror(container_->file))
    throw PlatformError("cannot write the compound file: " + std::string(std::strerror(errno)));
}

}  // namespace orvakit::platform
