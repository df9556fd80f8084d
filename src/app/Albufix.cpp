#include <new>

#include "Entry.h"
#include "Syncalbs.h"
#include "Vcl.h"

int AlbufixMain() {
    try {
        Application->Initialize();
        Application->Title = "Albufix";
        Application->Run();
        TSyncAlbs run;
        run.Execute();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (const std::bad_alloc&) {
        // Not of the class library's family, but shown as one of it would be.
        Application->ShowException(Exception("Out of memory"));
    }
    return 0;
}
