#include "Soak.h"

// A second program started with a module already on its cable, its
// windows modal as a person meets them: the show sequence runs first, and
// the module's login follows straight from it.
namespace varnex::soak {

void Soak::StartCycle() {
    what = std::string("start-up, ") + FaultName(Fault::PresentAtStart);
    ++faultsInjected;
    bool ok = true;
    sim::ModuleSimulator module;
    sim::SimulatedHidBackend present{module, true};
    {
        MainController second(present);
        testing::ModalPerson person;
        std::this_thread::sleep_for(std::chrono::milliseconds(Pick(0, 40)));
        second.window.show();
        if (!PumpUntil([&] { return second.session.LoggedIn() && !QApplication::activeModalWidget(); }, 10000))
            ok = Fail(what, "no login");
        if (!person.StraightToTheLogin()) ok = Fail(what, "the windows came as: " + person.Order());
        if (module.Level() != 2) ok = Fail(what, "the module is not logged in");
        second.window.hide();
    }
    Count(what, true, ok);
}

}  // namespace varnex::soak
