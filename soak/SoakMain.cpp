// The fault soak's start: the seed, the watchdog, the cycles and the table.
//
// Usage: varnex_soak [--cycles N] [--seed S] [--quiet | --verbose]
// Exit status: 0 when every check held, 1 otherwise.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "Soak.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--save-child") == 0) return varnex::soak::SaveChild(argv[2]);

    int cycles = 1000;
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    bool quiet = false, verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cycles" && i + 1 < argc) cycles = std::atoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc) seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--quiet") quiet = true;
        else if (a == "--verbose") verbose = true;
        else {
            std::fprintf(stderr, "usage: %s [--cycles N] [--seed S] [--quiet | --verbose]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The soak keeps no language choice of the user's, nor reads one: its
    // windows start in English on any machine.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());

    varnex::soak::Soak soak(seed, quiet, verbose);
    // A cycle that does not end within two minutes has hung: say where, and stop.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        using namespace std::chrono;
        while (!done) {
            std::this_thread::sleep_for(milliseconds(200));
            const auto started = steady_clock::time_point(steady_clock::duration(soak.cycleStart.load()));
            if (soak.cycleStart.load() != 0 && steady_clock::now() - started > minutes(2)) {
                std::fprintf(stderr, "soak: cycle %d hung (seed %u)\n", soak.cycle.load(), seed);
                std::abort();
            }
        }
    });

    std::printf("soak: %d cycles, seed %u\n", cycles, seed);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    int failures = 0;
    if (!soak.Prepare()) failures = 1;
    else {
        for (int i = 1; i <= cycles; ++i) soak.Cycle(i);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        failures = soak.Report(seconds, cycles, seed);
    }
    done = true;
    watchdog.join();
    return failures == 0 ? 0 : 1;
}

