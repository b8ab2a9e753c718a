// The bytes of a picture from a Qt device, from its current position on.
#ifndef LOADERS_QT_DEVICE_BYTES_H
#define LOADERS_QT_DEVICE_BYTES_H

#include <QByteArray>
#include <QString>

class QIODevice;

// What came of reading a device: a view of the bytes and what keeps them.
struct DeviceBytes {
    QByteArray holder;  // the bytes read, or the QBuffer's own array, shared
    const char* data = nullptr;
    qint64 size = 0;    // never more than CUTLOAD_MAX_DATA_SIZE
    QString failure;    // empty, or why the device could not be read
};

// Takes the bytes up to the end of the data or CUTLOAD_MAX_DATA_SIZE,
// whichever comes first (no picture needs more), and moves the device past
// them. A QBuffer's bytes are shared, not copied. A sequential device (a
// pipe, a socket, a process) is waited on while it says more can come.
DeviceBytes ReadDeviceBytes(QIODevice& device);

#endif
