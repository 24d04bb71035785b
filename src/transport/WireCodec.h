#pragma once

#include "transport/DataPacket.h"
#include "transport/appserver.pb.h"

#include <QString>
#include <QVariant>

#include <string>

namespace orv::transport {

/// Conversions between the transport's C++ types and the messages of appserver.proto, shared by
/// the client connection and the daemon's service. Values that cannot cross the wire raise
/// EConvertError; a malformed message raises EConvertError "Paquete de datos inválido".
///
///     rpc::Packet wire;
///     encodePacket(packet, 0, packet.rowCount(), true, &wire);
///     DataPacket back = decodePacket(wire);
void encodeVariant(const QVariant& value, rpc::Variant* out);
QVariant decodeVariant(const rpc::Variant& wire);
void encodeVariantList(const QVariantList& values,
                       google::protobuf::RepeatedPtrField<rpc::Variant>* out);
QVariantList decodeVariantList(const google::protobuf::RepeatedPtrField<rpc::Variant>& wire);

void encodeFields(const QList<FieldDesc>& fields,
                  google::protobuf::RepeatedPtrField<rpc::FieldDesc>* out);
QList<FieldDesc> decodeFields(const google::protobuf::RepeatedPtrField<rpc::FieldDesc>& wire);

/// Encodes rows [firstRow, firstRow + rows) of a packet; the fields only when `withFields`.
void encodePacket(const DataPacket& packet, qsizetype firstRow, qsizetype rows, bool withFields,
                  rpc::Packet* out);
/// A whole packet (the message must carry the fields).
DataPacket decodePacket(const rpc::Packet& wire);
/// Appends the rows of a chunk to a packet whose fields came in an earlier chunk.
void appendChunk(DataPacket& into, const rpc::Packet& chunk);
/// Bytes a packet's rows take on the wire, roughly (to cut streamed chunks to size).
qsizetype estimatedWireBytes(const DataPacket& packet, qsizetype firstRow, qsizetype rows);

void encodeParams(const ParamList& params, google::protobuf::RepeatedPtrField<rpc::Param>* out);
ParamList decodeParams(const google::protobuf::RepeatedPtrField<rpc::Param>& wire);

void encodeDelta(const Delta& delta, rpc::Delta* out);
Delta decodeDelta(const rpc::Delta& wire);

void encodeApplyResult(const ApplyResult& result, rpc::ApplyResult* out);
ApplyResult decodeApplyResult(const rpc::ApplyResult& wire);

/// Metadata names of the contract.
inline constexpr char kSessionMetadata[] = "orv-session";
inline constexpr char kErrorClassMetadata[] = "orv-error-class";
inline constexpr char kErrorMessageMetadata[] = "orv-error-message-bin";
inline constexpr char kErrorDetailMetadata[] = "orv-error-detail-bin";

/// Raises the exception of the hierarchy named `className` with `message` and its technical
/// `details` (the server's error re-raised on the client). An unknown name raises Exception.
[[noreturn]] void raiseByClassName(const QString& className, const QString& message,
                                   const QString& details = QString());

std::string toStd(const QString& s);
QString fromStd(const std::string& s);

} // namespace orv::transport
