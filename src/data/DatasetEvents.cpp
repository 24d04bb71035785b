// The dataset's notifications: controls disabled and enabled, data sources attached and told
// of every change.
#include "data/Dataset.h"

#include "data/DataSource.h"
#include "data/detail/DatasetPrivate.h"

namespace orv::data {

// --- controls --------------------------------------------------------------------------------

void Dataset::disableControls()
{
    // Calls nest. Only the outermost one records the state and clears the pending mark.
    if (d->disableCount++ == 0) {
        d->stateAtDisable = d->state;
        d->eventsPending = false;
    }
}

void Dataset::enableControls()
{
    if (d->disableCount == 0)
        return;
    if (--d->disableCount == 0 && d->eventsPending) {
        d->eventsPending = false;
        // Events held back are not replayed: one DataSetChange stands for them all, preceded by
        // UpdateState if the state differs from the one at disabling.
        if (d->stateAtDisable != d->state)
            dataEvent(DataEvent::UpdateState);
        dataEvent(DataEvent::DataSetChange);
    }
}

bool Dataset::controlsDisabled() const
{
    return d->disableCount > 0;
}

// --- data sources ----------------------------------------------------------------------------

void Dataset::attachDataSource(DataSource* source)
{
    // A source is listed once, so it hears each event once.
    if (!d->sources.contains(source))
        d->sources.append(source);
}

void Dataset::detachDataSource(DataSource* source)
{
    d->sources.removeAll(source);
}

void Dataset::dataEvent(DataEvent event, qintptr info)
{
    if (d->disableCount > 0) {
        d->eventsPending = true;
        return;
    }
    // Iterates over a copy, so a source may attach or detach during its notification without
    // disturbing the loop.
    const QList<DataSource*> sources = d->sources;
    for (DataSource* s : sources)
        s->notify(event, info);
}

} // namespace orv::data
