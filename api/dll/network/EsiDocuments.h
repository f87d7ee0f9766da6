#pragma once
// The documents of the ESI reader: every document a load made lives in a
// process-wide registry under its handle (the document's address) until it
// is unloaded. A handle the registry does not know, never made or already
// unloaded, finds nothing, so a stale handle is refused instead of followed.
// A lookup shares the document, so an unload in another thread frees it only
// after the call that uses it has ended.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Markup.h"

namespace vexo {

using EsiDocument = std::shared_ptr<xml::Markup>;

inline constexpr std::int64_t kNoEsiHandle = -1;
// Longest folder-and-file path a load accepts.
inline constexpr std::size_t kMaxEsiPathChars = 259;

// A new empty document under its handle; kNoEsiHandle when memory runs out.
std::int64_t _ecXml_NewDocument(EsiDocument* document = nullptr);
// The document of a handle; null for null, -1 and unknown handles.
EsiDocument _ecXml_FindDocument(std::int64_t handle);
// Forgets the handle; the document goes with the last call using it.
void _ecXml_ReleaseDocument(std::int64_t handle);
// A new document loaded from the file: its handle, or kNoEsiHandle with
// the error (-150 without memory, -120 when the file cannot be read or is
// not well-formed).
std::int64_t _ecXml_LoadDocument(const std::string& path, int* error);

// "<folder>\<file>", or nothing when it would be longer than kMaxEsiPathChars.
std::optional<std::string> _ecXml_JoinPath(std::string_view folder, std::string_view fileName);

// Copies the text into the buffer cut to length - 1 and terminated.
void _ecXml_CopyText(std::string_view text, char* buffer, std::size_t length);

// Low 32 bits of a handle, as the trace shows it.
inline unsigned TraceHandle(std::int64_t handle) { return static_cast<unsigned>(handle); }

}  // namespace vexo
