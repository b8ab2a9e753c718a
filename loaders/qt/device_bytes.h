// The bytes of a picture, read from a Qt device at its current position.
#ifndef LOADERS_QT_DEVICE_BYTES_H
#define LOADERS_QT_DEVICE_BYTES_H

#include <QByteArray>
#include <QString>

class QIODevice;

// What came of reading a device.
struct DeviceBytes {
    QByteArray bytes;  // all that was read; never more than CUTLOAD_MAX_DATA_SIZE
    QString failure;   // empty, or why the device could not be read
};

// Reads until the end of the data or CUTLOAD_MAX_DATA_SIZE bytes, whichever
// comes first: no picture needs the bytes after that. A sequential device (a
// pipe, a socket, a process) is waited on for more data while it says that
// more can come.
DeviceBytes ReadDeviceBytes(QIODevice& device);

#endif
