/*
 * Stores named JSON texts as files, plain or encrypted, and reads them back. Objects become text
 * through reflection; an encrypted text passes from EncryptText to WriteFile, and DecryptBytes
 * reverses it with the key record of the same name. Those records live in secrets, which OnEnable
 * fills from the protected storage, so it has to run before existing encrypted files can be read.
 * Read and key failures are handled by resetting or restoring the record, not passed on as
 * exceptions.
 */
#include <corvane/framework/CoreKit/JsonManager.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <corvane/framework/Entity/Variables.h>
#include <corvane/framework/Inject/Extensions.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Demangle.h>
#include <corvane/platform/IO/KeyStore.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>

namespace Corvane::Core {
namespace {

constexpr std::size_t KEY_SIZE = 32;  // AES-256
constexpr std::size_t IV_SIZE = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Throws when the source reports failure, so that no key or vector is built from bytes that were
// never filled.
std::vector<std::uint8_t> RandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("the secure random source failed");
    return bytes;
}

// AES-256-CBC with PKCS#7 padding, one direction. Throws std::runtime_error on any failure
// (a wrong key or damaged data shows as a padding failure when decrypting).
std::vector<std::uint8_t> Cipher(bool encrypt, const std::vector<std::uint8_t>& key,
                                 const std::vector<std::uint8_t>& iv, const std::uint8_t* data, std::size_t size) {
    // OpenSSL gets only raw pointers to key and vector and reads 32 and 16 bytes from them, so a
    // shorter record would be read past its end.
    if (key.size() != KEY_SIZE || iv.size() != IV_SIZE)
        throw std::runtime_error("the key record is not an AES-256 key");
    // OpenSSL takes lengths as int; the margin of 32 also keeps the padded output length within
    // that range.
    if (size > static_cast<std::size_t>(INT32_MAX - 32)) throw std::runtime_error("the data is too large");
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        throw std::runtime_error("the cipher cannot be set up");
    // Padding adds 1 to 16 bytes, hence the spare block: encrypting 20 bytes yields 32, which the
    // 36-byte buffer holds.
    std::vector<std::uint8_t> out(size + 16);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), out.data(), &written, data, static_cast<int>(size)) != 1 ||
        EVP_CipherFinal_ex(context.get(), out.data() + written, &last) != 1)
        throw std::runtime_error(encrypt ? "encryption failed" : "the data cannot be decrypted (wrong key or damaged)");
    // Cuts the buffer to the bytes produced: decrypting those 32 gives 16 from the update and 4
    // from the final step, so 20 of 48 remain.
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

// Throws on malformed text before any record is returned, so OnEnable takes either a whole table
// or nothing from it.
std::vector<Json> ParseKeyTable(const std::string& text) {
    return nlohmann::json::parse(text).get<Variables<Json>>().value;
}

}  // namespace

// Reads and writes both resolve the path here at each call, so saving a name that has a shipped
// file targets the shipped path.
std::string JsonManager::FilePath(const std::string& name) {
    const std::string file = name + ".json";
    const std::string shipped = Engine::Application::streamingFolder() + "/" + file;
    if (Engine::File::Exists(shipped)) return shipped;
    return Engine::Application::persistentFolder() + "/" + file;
}

void JsonManager::WarnLost(const std::string& name, std::exception_ptr error) {
    Engine::Log::Warning("存档 " + Red(name) + " 丢失!\n" + Engine::Log::ExceptionText(error));
}

// Leaves a record with a name but no key, which DecryptBytes reports as reset. The file itself is
// not touched; while it exists, reads of it keep failing until an Encrypt of that name stores a
// new key.
void JsonManager::Lost(const std::string& name, std::exception_ptr error) {
    secrets[name] = Json(name);
    WarnLost(name, error);
    SaveKeyTable();
}

bool JsonManager::SaveKeyTable() {
    Variables<Json> table;
    // Map keys are not written: each record carries its own name, from which OnEnable rebuilds
    // them.
    for (const auto& [name, record] : secrets) table.value.push_back(record);
    const std::string text = nlohmann::json(table).dump();
    std::string error;
    if (Engine::KeyStore::Write(KEY_TABLE, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                &error))
        return true;
    Engine::Log::Error("The key table cannot be saved: " + error);
    return false;
}

void JsonManager::OnEnable() {
    secrets.clear();
    if (auto stored = Engine::KeyStore::Read(KEY_TABLE)) {
        try {
            for (auto& record : ParseKeyTable(std::string(stored->begin(), stored->end())))
                secrets[record.name] = std::move(record);
        } catch (const std::exception& e) {
            Engine::Log::Warning(std::string("The key table is damaged and was ignored: ") + e.what());
        }
    }
    // A plain key table from an earlier version: its records join for the names the protected
    // storage lacks. Keys do not stay in the clear: once the storage holds them, a legacy file in
    // the persistent folder is removed (a shipped one cannot be).
    const std::string legacy = FilePath(KEY_TABLE);
    if (!Engine::File::Exists(legacy)) return;
    try {
        auto text = Engine::File::ReadAllText(legacy);
        if (!text) throw std::runtime_error("cannot read " + legacy);
        for (auto& record : ParseKeyTable(*text))
            if (!secrets.contains(record.name)) secrets[record.name] = std::move(record);
    } catch (const std::exception& e) {
        Engine::Log::Warning("The legacy key table " + legacy + " cannot be read: " + e.what());
        return;
    }
    // Saving comes first because until then the plain file is the only durable copy of the records
    // just added. The trailing slash keeps a sibling such as /data2/ from matching a persistent
    // folder /data.
    if (SaveKeyTable() && legacy.starts_with(Engine::Application::persistentFolder() + "/"))
        Engine::File::Delete(legacy);
}

// Nullopt has two causes, which WriteEncrypted tells apart by the record left in secrets: after a
// failed encryption it has no key, after a failed save alone it holds the new one.
std::optional<std::vector<std::uint8_t>> JsonManager::EncryptText(const std::string& json, const std::string& name) {
    std::optional<std::vector<std::uint8_t>> result;
    try {
        auto key = RandomBytes(KEY_SIZE);
        auto iv = RandomBytes(IV_SIZE);
        secrets[name] = Json(name, key, iv);
        result = Cipher(true, key, iv, reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    } catch (...) {
        secrets[name] = Json(name);
        WarnLost(name, std::current_exception());
    }
    // A new key that is not stored must not encrypt the file: the stored key still reads it.
    if (!SaveKeyTable()) result.reset();
    return result;
}

std::optional<std::string> JsonManager::DecryptBytes(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    try {
        auto it = secrets.find(name);
        if (it == secrets.end()) throw std::runtime_error("no key record for " + name);
        if (!it->second) throw std::runtime_error("the key record of " + name + " was reset");
        auto plain = Cipher(false, it->second.key, it->second.iv, bytes.data(), bytes.size());
        return std::string(plain.begin(), plain.end());
    } catch (...) {
        Lost(name, std::current_exception());
        return std::nullopt;
    }
}

bool JsonManager::WriteFile(const std::string& name, std::span<const std::uint8_t> bytes) {
    const std::string path = FilePath(name);
    std::string error;
    // Names may contain folders: slots/one goes to slots/one.json, so slots is created. A folder
    // that is still missing shows up as a failed write below.
    Engine::File::CreateFolder(std::filesystem::path(path).parent_path().string());  // a first run has none
    if (Engine::File::WriteAtomic(path, bytes, 0644, &error)) return true;
    Engine::Log::Error("The data " + name + " cannot be saved: " + error);
    return false;
}

void JsonManager::WriteText(const std::string& name, const std::string& text) {
    WriteFile(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void JsonManager::WriteEncrypted(const std::string& name, const std::string& json) {
    // Until the new file is in place the old one is the data: when the new key cannot be stored
    // or the file cannot be written, the old file's record comes back, so it stays readable.
    std::optional<Json> previous;
    // Copied now because EncryptText overwrites the record that reads the current file.
    if (auto it = secrets.find(name); it != secrets.end()) previous = it->second;
    auto restore = [&] {
        if (previous)
            secrets[name] = *previous;
        else
            secrets.erase(name);
    };
    auto bytes = EncryptText(json, name);
    if (!bytes) {
        // A refused save leaves the old table in the storage, so putting the record back in memory
        // is enough.
        if (secrets.at(name)) restore();  // not a failed encryption, which resets the record on purpose
        return;
    }
    if (!WriteFile(name, *bytes)) {
        // By now the storage holds the new key, which fits no file; the old record must be saved
        // again, or the next start could not decrypt the old file.
        restore();
        SaveKeyTable();
    }
}

std::optional<std::string> JsonManager::ReadText(const std::string& name) {
    return Engine::File::ReadAllText(FilePath(name));
}

std::optional<std::string> JsonManager::ReadDecrypted(const std::string& name) {
    auto bytes = Engine::File::ReadAllBytes(FilePath(name));
    if (!bytes) {
        Lost(name, std::make_exception_ptr(std::runtime_error("cannot read " + FilePath(name))));
        return std::nullopt;
    }
    return DecryptBytes(*bytes, name);
}

// A type name of Game::Saves::Player becomes Player and so maps to Player.json. The name is set on
// the object, so later calls skip this; two unnamed objects of one type share one file.
std::string JsonManager::NameOf(Engine::DataObject& obj) {
    if (obj.name().empty()) {
        const Engine::Type* type = Engine::Ref(obj).type;
        std::string simple = type ? type->Name() : Engine::Demangle(typeid(obj).name());
        if (auto colon = simple.rfind("::"); colon != std::string::npos) simple = simple.substr(colon + 2);
        obj.SetName(simple);
    }
    return obj.name();
}

void JsonManager::Save(Engine::DataObject& obj) {
    const std::string name = NameOf(obj);
    WriteText(name, Engine::Reflection::ToJson(Engine::Ref(obj)).dump());
}

void JsonManager::Load(Engine::DataObject& obj) { ReadInto(obj, false); }

void JsonManager::Encrypt(Engine::DataObject& obj) {
    const std::string name = NameOf(obj);
    WriteEncrypted(name, Engine::Reflection::ToJson(Engine::Ref(obj)).dump());
}

void JsonManager::Decrypt(Engine::DataObject& obj) { ReadInto(obj, true); }

void JsonManager::ReadInto(Engine::DataObject& obj, bool encrypted) {
    const std::string name = NameOf(obj);
    if (!Engine::File::Exists(FilePath(name))) encrypted ? Encrypt(obj) : Save(obj);
    auto text = ReadBack(name, encrypted);
    // The object keeps its current values here. ReadDecrypted has already reported its failures; a
    // plain file that cannot be read is not reported at this point.
    if (!text || text->empty()) return;
    try {
        // Parsing completes before FromJson gets the object, so malformed text leaves it
        // unchanged.
        Engine::Reflection::FromJson(Engine::Ref(obj), nlohmann::json::parse(*text));
    } catch (...) {
        Unreadable(name, encrypted, std::current_exception());
    }
}

std::optional<std::string> JsonManager::ReadBack(const std::string& name, bool encrypted) {
    return encrypted ? ReadDecrypted(name) : ReadText(name);
}

// A wrong key can by chance produce valid padding, so garbage may pass DecryptBytes and only fail
// as JSON; the record is then reset as for a failed cipher.
void JsonManager::Unreadable(const std::string& name, bool encrypted, std::exception_ptr error) {
    if (encrypted)
        Lost(name, std::move(error));
    else
        WarnLost(name, std::move(error));
}

}  // namespace Corvane::Core
