#pragma once
// Observers of documents being created, opened, saved and destroyed.
//
// Every monitor joins one process-wide list when constructed (at the head, so
// the newest hears first) and leaves it when destroyed. User-interface thread
// only; a monitor must not be created or destroyed from inside a notification.
#include <string>

class vcDesignDocument;

class vcAppMonitor {
public:
    enum Kind {
        kDocumentCreated = 0,
        kDocumentOpened = 1,
        kBeforeDocumentSave = 2,
        kAfterDocumentSave = 3,
        kDocumentDestroying = 4,
        kDocumentDestroyed = 5,
    };

    vcAppMonitor();
    vcAppMonitor(const vcAppMonitor&) = delete;
    vcAppMonitor& operator=(const vcAppMonitor&) = delete;
    virtual ~vcAppMonitor();

    virtual void DocumentCreated(vcDesignDocument* document);
    virtual void DocumentOpened(vcDesignDocument* document, const std::string& path);
    virtual void BeforeDocumentSave(vcDesignDocument* document, const std::string& path);
    virtual void AfterDocumentSave(vcDesignDocument* document, const std::string& path);
    virtual void DocumentDestroying(vcDesignDocument* document);
    virtual void DocumentDestroyed();

    // Tells every monitor, newest first; an unknown kind tells none.
    static void NotifyAll(int kind, vcDesignDocument* document, const std::string& path);

private:
    vcAppMonitor* next_ = nullptr;
};
