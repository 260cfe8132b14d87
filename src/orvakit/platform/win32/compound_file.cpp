/*
 * Writes a compound file holding one named stream into a C stream that the caller has opened. The
 * writer hands its bytes to the system's IStream, the storage lays out the container, and the
 * resulting reads and writes come back through a byte array placed over the caller's file.
 * Construction creates storage and stream, write may then be called repeatedly, and finish comes
 * last, since it releases the stream that write uses. Failures from the system surface as
 * PlatformError. The C stream is flushed but not closed here.
 */
#include "orvakit/platform/compound_file.h"

#include <io.h>
#include <objbase.h>
#include <windows.h>

#include <algorithm>

#include "orvakit/platform/error.h"
#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {

namespace {

// The system's structured storage writes through this byte array, which is the caller's open
// file: the container lands in the file that is later renamed into place.
class FileBytes final : public ILockBytes {
 public:
  // The file is borrowed: this class has no destructor that closes it, so it must stay open while
  // the storage is in use.
  explicit FileBytes(std::FILE* file) : file_(file) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ILockBytes)) {
      *object = static_cast<ILockBytes*>(this);
      // COM's rule is that a pointer handed out carries a reference, which the receiver releases.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The writer owns this object; the storage's references only need counting.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE ReadAt(ULARGE_INTEGER offset, void* buffer, ULONG size, ULONG* read) override {
    // Seeking first sets the position and also meets C's rule that a stream open for update needs
    // a positioning call between reading and writing.
    if (!seek(offset)) return STG_E_SEEKERROR;
    const size_t got = std::fread(buffer, 1, size, file_);
    if (read) *read = static_cast<ULONG>(got);
    // Reaching the end of the file is no failure: the storage learns of the short read from the
    // count. The seek has cleared any earlier end-of-file mark, so feof speaks of this read alone.
    return got == size || std::feof(file_) ? S_OK : STG_E_READFAULT;
  }
  HRESULT STDMETHODCALLTYPE WriteAt(ULARGE_INTEGER offset, const void* buffer, ULONG size, ULONG* written) override {
    if (!seek(offset)) return STG_E_SEEKERROR;
    const size_t put = std::fwrite(buffer, 1, size, file_);
    if (written) *written = static_cast<ULONG>(put);
    return put == size ? S_OK : STG_E_WRITEFAULT;
  }
  HRESULT STDMETHODCALLTYPE Flush() override { return std::fflush(file_) == 0 ? S_OK : STG_E_WRITEFAULT; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    // The size is changed on the descriptor beneath the C stream, so buffered bytes have to go out
    // first; written later, they could lengthen the file again.
    if (std::fflush(file_) != 0) return STG_E_WRITEFAULT;
    return ::_chsize_s(::_fileno(file_), static_cast<long long>(size.QuadPart)) == 0 ? S_OK : STG_E_MEDIUMFULL;
  }
  // Stat leaves grfLocksSupported at zero, which tells the storage that no region locks are
  // offered, in keeping with these refusals.
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    *stat = STATSTG{};
    stat->type = STGTY_LOCKBYTES;
    // The length is asked of the descriptor, which does not know of bytes still in the C stream's
    // buffer.
    if (std::fflush(file_) != 0) return STG_E_ACCESSDENIED;
    const long long size = ::_filelengthi64(::_fileno(file_));
    if (size < 0) return STG_E_ACCESSDENIED;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(size);
    return S_OK;
  }

 private:
  bool seek(ULARGE_INTEGER offset) { return ::_fseeki64(file_, static_cast<long long>(offset.QuadPart), SEEK_SET) == 0; }

  std::FILE* file_;
  ULONG references_ = 0;
};

// COM objects are given up through Release, so a unique_ptr's usual delete must not be used on
// them.
template <class T>
struct ComRelease {
  void operator()(T* object) const { object->Release(); }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComRelease<T>>;

// Only failure codes throw; success codes other than S_OK pass too.
void check(HRESULT result, const std::string& what) {
  if (FAILED(result)) throw PlatformError("cannot " + what + ": " + win32::systemMessage(static_cast<DWORD>(result)));
}

}  // namespace

struct CompoundStreamWriter::Container {
  explicit Container(std::FILE* file) : bytes(file) {}
  FileBytes bytes;
  // Released in reverse order: the stream, its storage, then the bytes they write through.
  ComPtr<IStorage> storage;
  ComPtr<IStream> stream;
  std::string streamName;
};

CompoundStreamWriter::CompoundStreamWriter(std::FILE* file, const std::string& streamName)
    : container_(std::make_unique<Container>(file)) {
  // container_ is complete by now, so if a later step throws, its destructor releases whatever was
  // already created.
  container_->streamName = streamName;
  constexpr DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  IStorage* storage = nullptr;
  check(StgCreateDocfileOnILockBytes(&container_->bytes, mode, 0, &storage), "start a compound file");
  container_->storage.reset(storage);
  IStream* stream = nullptr;
  check(storage->CreateStream(win32::widen(streamName).c_str(), mode, 0, 0, &stream),
        "start the stream " + streamName);
  container_->stream.reset(stream);
}

CompoundStreamWriter::~CompoundStreamWriter() = default;

void CompoundStreamWriter::write(const uint8_t* bytes, size_t size) {
  while (size > 0) {
    // IStream::Write takes a 32-bit count, so large input goes in pieces of at most 1 GiB: 2.5 GiB
    // becomes 1, 1 and 0.5 GiB. A size of zero writes nothing.
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(size, 1u << 30));
    ULONG written = 0;
    check(container_->stream->Write(bytes, chunk, &written), "write the stream " + container_->streamName);
    // A call may report success yet take fewer bytes, which would leave a gap in the data.
    if (written != chunk) throw PlatformError("cannot write the stream " + container_->streamName);
    bytes += chunk;
    size -= chunk;
  }
}

void CompoundStreamWriter::finish() {
  // The order matters: the stream is let go before its storage is committed, and the storage
  // before the flush, so that whatever it still writes on release also leaves the C stream's
  // buffer.
  container_->stream.reset();
  check(container_->storage->Commit(STGC_DEFAULT), "write the compound file");
  container_->storage.reset();
  check(container_->bytes.Flush(), "write the compound file");
}

}  // namespace orvakit::platform
