/*
 * Threads the monitors on a singly linked list through their own next_ fields and passes each
 * document event along it, so joining allocates nothing and the list owns no monitor.
 */
#include "vcAppMonitor.h"

namespace {
vcAppMonitor* g_head = nullptr;
}

vcAppMonitor::vcAppMonitor() : next_(g_head) { g_head = this; }

vcAppMonitor::~vcAppMonitor() {
    // link points at the pointer that leads to the current monitor, so the head and a later entry
    // are unlinked by the same assignment.
    for (vcAppMonitor** link = &g_head; *link; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            return;
        }
    }
}

void vcAppMonitor::DocumentCreated(vcDesignDocument*) {}
void vcAppMonitor::DocumentOpened(vcDesignDocument*, const std::string&) {}
void vcAppMonitor::BeforeDocumentSave(vcDesignDocument*, const std::string&) {}
void vcAppMonitor::AfterDocumentSave(vcDesignDocument*, const std::string&) {}
void vcAppMonitor::DocumentDestroying(vcDesignDocument*) {}
void vcAppMonitor::DocumentDestroyed() {}

void vcAppMonitor::NotifyAll(int kind, vcDesignDocument* document, const std::string& path) {
    // next_ is read after the handler returns, so the monitor just told must still exist then.
    for (vcAppMonitor* m = g_head; m; m = m->next_) {
        switch (kind) {
        case kDocumentCreated: m->DocumentCreated(document); break;
        case kDocumentOpened: m->DocumentOpened(document, path); break;
        case kBeforeDocumentSave: m->BeforeDocumentSave(document, path); break;
        case kAfterDocumentSave: m->AfterDocumentSave(document, path); break;
        case kDocumentDestroying: m->DocumentDestroying(document); break;
        case kDocumentDestroyed: m->DocumentDestroyed(); break;
        default: return;
        }
    }
}
