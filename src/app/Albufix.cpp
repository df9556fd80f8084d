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
    }
    return 0;
}
