/*
 * Updates the record as reads and confirmed sets arrive, and reports each change through Changed:
 * an empty key when the whole record may differ, one key otherwise.
 */
#include "params/ModuleRecord.h"

namespace varnex {

void ModuleRecord::Drop() {
    // Only a record that was known or held values reports the drop, so dropping one already empty
    // calls nothing.
    const bool was = m_state != State::Unknown || !m_values.empty();
    m_state = State::Unknown;
    m_values.clear();
    if (was) Changed({});
}

void ModuleRecord::BeginRead() {
    m_state = State::Unknown;
    m_values.clear();
}

void ModuleRecord::Read(const std::wstring& key, const std::wstring& value) { m_values[key] = value; }

void ModuleRecord::EndRead(bool complete) {
    // A read that stopped early with no value leaves the record Unknown, not Incomplete.
    m_state = complete ? State::Complete : m_values.empty() ? State::Unknown : State::Incomplete;
    Changed({});
}

void ModuleRecord::Confirmed(const std::wstring& key, const std::wstring& value) {
    if (m_state == State::Unknown) return;
    m_values[key] = value;
    Changed(key);
}

void ModuleRecord::Forget(const std::wstring& key) {
    // The rest is known as before; this one counts as a change until the
    // module confirms a value for it.
    if (m_state == State::Unknown || m_values.erase(key) == 0) return;
    Changed(key);
}

const std::wstring* ModuleRecord::Value(const std::wstring& key) const {
    if (m_state == State::Unknown) return nullptr;
    const auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

}  // namespace varnex
