/*
 * Keeps loaded documents in one locked map from handle to shared pointer. Creating or loading a
 * document adds an entry, finding one hands out a further reference, and releasing one removes the
 * entry. Callers hold only the number between calls, and two text helpers build paths and fill
 * caller buffers.
 */
#include "EsiDocuments.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "EcErrCode.h"
#include "ForkLockRanks.h"

namespace vexo {

namespace {

struct Registry {
    win::ForkSafeMutex lock{kEsiDocumentsLock};
    std::unordered_map<std::int64_t, EsiDocument> documents;
};

Registry& Documents() {
    static Registry registry;
    return registry;
}

}  // namespace

std::int64_t _ecXml_NewDocument(EsiDocument* document) {
    try {
        auto made = std::make_shared<xml::Markup>();
        // The address is unique among registered documents because the map's own reference keeps
        // each one alive; after a release the same number may be given out again.
        const auto handle = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(made.get()));
        Registry& registry = Documents();
        {
            std::lock_guard guard(registry.lock);
            registry.documents.emplace(handle, made);
        }
        if (document != nullptr) *document = std::move(made);
        return handle;
    } catch (const std::bad_alloc&) {
        return kNoEsiHandle;
    }
}

EsiDocument _ecXml_FindDocument(std::int64_t handle) {
    if (handle == 0 || handle == kNoEsiHandle) return nullptr;
    Registry& registry = Documents();
    std::lock_guard guard(registry.lock);
    const auto found = registry.documents.find(handle);
    return found != registry.documents.end() ? found->second : nullptr;
}

void _ecXml_ReleaseDocument(std::int64_t handle) {
    // Declared before the guard, so it is destroyed after the guard has unlocked, and a long
    // teardown does not hold up other lookups.
    EsiDocument released;  // freed outside the lock
    Registry& registry = Documents();
    std::lock_guard guard(registry.lock);
    if (const auto found = registry.documents.find(handle); found != registry.documents.end()) {
        released = std::move(found->second);
        registry.documents.erase(found);
    }
}

std::int64_t _ecXml_LoadDocument(const std::string& path, int* error) {
    EsiDocument document;
    const std::int64_t handle = _ecXml_NewDocument(&document);
    if (handle == kNoEsiHandle) {
        *error = ecErr_NoMemory;
        return kNoEsiHandle;
    }
    if (!document->Load(path)) {
        // The document was registered before loading, so a failed load must take its entry out
        // again.
        _ecXml_ReleaseDocument(handle);
        *error = ecErr_FileOpen;
        return kNoEsiHandle;
    }
    *error = ecErr_None;
    return handle;
}

std::optional<std::string> _ecXml_JoinPath(std::string_view folder, std::string_view fileName) {
    // The 1 is the separator: a folder of 200 characters accepts a file name of up to 58.
    if (folder.size() + 1 + fileName.size() > kMaxEsiPathChars) return std::nullopt;
    std::string path;
    path.reserve(folder.size() + 1 + fileName.size());
    path.append(folder).append(1, '\\').append(fileName);
    return path;
}

void _ecXml_CopyText(std::string_view text, char* buffer, std::size_t length) {
    if (buffer == nullptr || length == 0) return;
    const std::size_t count = std::min(text.size(), length - 1);
    std::copy_n(text.begin(), count, buffer);  // an empty text may have no data pointer
    buffer[count] = '\0';
}

}  // namespace vexo
