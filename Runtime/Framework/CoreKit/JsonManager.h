#pragma once
// JsonManager: saves and loads game data as JSON files named after the data, plain or encrypted
// with AES-256-CBC (PKCS#7). Engine data objects are saved whole under their name; other values
// are saved wrapped in a Variable<T> ({"value": ...}) under a name the caller picks. Every
// encryption uses a fresh random key and vector (OpenSSL's secure random source), kept in the key
// table, which lives in the protected key storage (Engine::KeyStore), never beside the files. A
// damaged or foreign file gives the warning "存档 <name> 丢失!" and the defaults; nothing throws
// for bad files. Files are found in the streaming folder when one exists there, else in the
// persistent folder, and written atomically. Reached as GlobalManager::Json(); owned by the boot
// setup. Main thread only; file access is synchronous.
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <corvane/framework/BaseKit/Json.h>
#include <corvane/framework/Entity/Variable.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/IO/File.h>

namespace Corvane::Core {

class JsonManager : public Engine::DataObject {
public:
    /// Name of the key table in the protected storage (and of the legacy plain key-table file).
    static constexpr const char* KEY_TABLE = "JsonManager";

    /// Writes the reflected fields of `obj` to its file (an unnamed object is named after its type).
    void Save(Engine::DataObject& obj);
    /// Reads `obj`'s file into it (creating the file from its current values first when missing).
    void Load(Engine::DataObject& obj);
    template <class T>
    void Save(const T& value, const std::string& name) {
        WriteText(name, nlohmann::json(Variable<T>(value)).dump());
    }
    /// The value saved under `name`; a default T when the file is empty or damaged.
    template <class T>
    T Load(const std::string& name);

    void Encrypt(Engine::DataObject& obj);
    void Decrypt(Engine::DataObject& obj);
    template <class T>
    void Encrypt(const T& value, const std::string& name) {
        WriteEncrypted(name, nlohmann::json(Variable<T>(value)).dump());
    }
    /// The value encrypted under `name`; a default T (and the warning) when it cannot be read.
    template <class T>
    T Decrypt(const std::string& name);

    /// Loads the key table: the protected storage, plus records of a legacy plain key-table file
    /// for names the storage lacks (those are moved into the storage and the plain file removed).
    void OnEnable();
    void OnDisable() {}

    /// The key table, for inspection (and for tools that must forget a record).
    std::map<std::string, Json>& keyTable() { return secrets; }
    /// Writes the key table to the protected storage; false (logged) when it cannot.
    bool SaveKeyTable();
    /// Where the file of `name` is: the streaming folder's when one exists, else the persistent one.
    static std::string FilePath(const std::string& name);

private:
    std::optional<std::vector<std::uint8_t>> EncryptText(const std::string& json, const std::string& name);
    std::optional<std::string> DecryptBytes(const std::vector<std::uint8_t>& bytes, const std::string& name);
    /// False (logged) when the file cannot be written; the old file is then untouched.
    bool WriteFile(const std::string& name, std::span<const std::uint8_t> bytes);
    void WriteText(const std::string& name, const std::string& text);
    void WriteEncrypted(const std::string& name, const std::string& json);
    /// The plain text of the file of `name`, or nullopt when it cannot be read.
    static std::optional<std::string> ReadText(const std::string& name);
    /// The decrypted text of an existing file of `name`, or nullopt after the failure handling.
    std::optional<std::string> ReadDecrypted(const std::string& name);
    /// Resets the record of `name`, saves the key table and writes the warning.
    void Lost(const std::string& name, std::exception_ptr error);
    /// Only the warning (a damaged plain file: there is no record to reset).
    static void WarnLost(const std::string& name, std::exception_ptr error);
    static std::string NameOf(Engine::DataObject& obj);
    /// Load and Decrypt, of an object and of a value: create the file when missing, read it back,
    /// take the defaults (and report) when it cannot be used.
    void ReadInto(Engine::DataObject& obj, bool encrypted);
    template <class T>
    T ReadValue(const std::string& name, bool encrypted);
    std::optional<std::string> ReadBack(const std::string& name, bool encrypted);
    /// A file whose text does not parse: plain files only warn, encrypted ones also reset the record.
    void Unreadable(const std::string& name, bool encrypted, std::exception_ptr error);

    std::map<std::string, Json> secrets;
};

template <class T>
T JsonManager::Load(const std::string& name) {
    return ReadValue<T>(name, false);
}

template <class T>
T JsonManager::Decrypt(const std::string& name) {
    return ReadValue<T>(name, true);
}

template <class T>
T JsonManager::ReadValue(const std::string& name, bool encrypted) {
    if (!Engine::File::Exists(FilePath(name))) encrypted ? Encrypt<T>(T{}, name) : Save<T>(T{}, name);
    auto text = ReadBack(name, encrypted);
    if (!text || text->empty()) return T{};
    try {
        return nlohmann::json::parse(*text).get<Variable<T>>().value;
    } catch (...) {
        Unreadable(name, encrypted, std::current_exception());
        return T{};
    }
}

}  // namespace Corvane::Core
