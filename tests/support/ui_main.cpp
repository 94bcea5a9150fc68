#include "widgets/Translations.h"

#include <QApplication>
#include <gtest/gtest.h>

// Window tests: one QApplication on the offscreen platform for the whole test program.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    translations::install(); // the windows show their Russian texts, as in the program
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
