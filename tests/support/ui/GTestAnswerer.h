#pragma once

#include "MessageAnswerer.h"

#include <gtest/gtest.h>

namespace orv::testsupport {

/// Makes every unexpected box fail the running GoogleTest test (ADD_FAILURE) as it is shown.
inline void reportFailuresToGTest(MessageAnswerer& answerer)
{
    answerer.setFailureReporter(
        [](const QString& what) { ADD_FAILURE() << "Unexpected box: " << what.toStdString(); });
}

} // namespace orv::testsupport
