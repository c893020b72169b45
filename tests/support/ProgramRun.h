#pragma once
// The environment for the varnex binary run by a test, as a user runs it:
// a home and a settings folder of the test's own, so that nothing of the
// machine's user is read or changed.
#include <QProcessEnvironment>
#include <QString>

namespace varnex::testing {

enum class Display { None, Offscreen };

// `display`: None takes every display away (batch mode must need none);
// Offscreen gives the toolkit its offscreen platform.
inline QProcessEnvironment ProgramEnvironment(const QString& home, const QString& configHome,
                                              Display display = Display::None) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    if (display == Display::Offscreen) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

}  // namespace varnex::testing
