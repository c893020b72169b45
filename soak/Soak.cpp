/*
 * Builds the bytes of a settings file holding configuration A or B, runs the save child that keeps
 * saving both in turn over one path until it is killed, reads a file whole, and names each fault
 * for the soak's messages and tallies.
 */
#include "Soak.h"

namespace varnex::soak {

// Loads what is at `path` first, then writes every catalogue row under "Settings": a row the
// configurations leave out takes its catalogue default, and each stored value is decoded from
// Windows-1250.
std::string SettingsBytes(const std::string& path, bool second, const Configurations& configs) {
    ProfileFile file;
    file.Load(path);
    for (const auto& row : ParameterCatalogue()) {
        const auto& set = second ? configs.b : configs.a;
        const auto it = set.find(row.key);
        const std::string raw = it != set.end() ? it->second : row.defaultValue;
        file.WriteString(L"Settings", QString::fromStdString(row.key).toStdWString(), DecodeAnsi(raw));
    }
    return file.Bytes();
}

int SaveChild(const std::string& path) {
    const Configurations configs;
    // Even passes save A and odd passes save B, so any save cut short lies between two whole
    // files; the loop only returns, with 3, when a save fails.
    for (unsigned i = 0;; ++i) {
        ProfileFile file;
        file.Parse(SettingsBytes(path, i % 2 == 1, configs));
        if (!file.Save(path)) return 3;
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const char* FaultName(Fault f) {
    switch (f) {
        case Fault::None: return "none";
        case Fault::Unplug: return "cable pulled";
        case Fault::LevelZero: return "module logged out";
        case Fault::Silence: return "module silent";
        case Fault::Corruption: return "frames corrupted";
        case Fault::Chunking: return "output in pieces";
        case Fault::ReplyForKey: return "reply for another key";
        case Fault::FailRead: return "device read fails";
        case Fault::FailWrite: return "device write fails";
        case Fault::CallDrop: return "call drops";
        case Fault::PortVanishes: return "modem port vanishes";
        case Fault::KilledSave: return "save killed";
        // Shares its name with Unplug, as BatchCallDrop does with CallDrop.
        case Fault::LoginPull: return "cable pulled";
        case Fault::PresentAtStart: return "module present";
        case Fault::BatchCallDrop: return "call drops";
        case Fault::LateAnswers: return "late answers";
        case Fault::SilentMidRead: return "module stops answering";
        case Fault::BatchSignal: return "a signal ends it";
    }
    // Only for a value outside the enumerators.
    return "?";
}

}  // namespace varnex::soak
