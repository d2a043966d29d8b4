// The native types that the platform library's declarations name ([native] cls and instance). A name whose
// native half is not written yet stands for the generic class object or instance type, or, for an instance
// of a class that extends Event or EventDispatcher, for the nearest native base that is written (so that
// the base's natives find their fields and the instance is at least the base's size); the native half
// replaces its alias with its own class. A display class whose half is not written is an alias of its
// nearest written display base (natives/display), for the same reason.
#pragma once

#include "diag/sampler/sample_objects.h"
#include "diag/telemetry/natives/telemetry_class.h"
#include "media/sound/natives/microphone_object.h"
#include "media/sound/natives/sound_objects.h"
#include "media/video/natives/camera_object.h"
#include "media/video/natives/camera_roll_object.h"
#include "media/video/natives/camera_ui_object.h"
#include "media/video/natives/input_media_stream_object.h"
#include "media/video/natives/media_promise_object.h"
#include "media/video/natives/net_monitor_object.h"
#include "media/video/natives/net_stream_object.h"
#include "media/video/natives/stage_video_object.h"
#include "media/video/natives/video_object.h"
#include "natives/display/application_domain_object.h"
#include "natives/display/avm1_movie_object.h"
#include "natives/display/bitmap_objects.h"
#include "natives/display/container_object.h"
#include "natives/display/display_object.h"
#include "natives/display/filter_objects.h"
#include "natives/display/frame_label_object.h"
#include "natives/display/graphics_object.h"
#include "natives/display/interactive_object.h"
#include "natives/display/leaf_objects.h"
#include "natives/display/loader_info_object.h"
#include "natives/display/loader_object.h"
#include "natives/display/matrix3d_object.h"
#include "natives/display/mouse_cursor_data_object.h"
#include "natives/display/shader_objects.h"
#include "natives/display/sprite_object.h"
#include "natives/display/stage_object.h"
#include "natives/display/transform_object.h"
#include "natives/events/clipboard_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/event_object.h"
#include "natives/events/menu_objects.h"
#include "natives/events/pointer_key_events.h"
#include "natives/events/print_job_object.h"
#include "natives/events/security_domain_object.h"
#include "natives/events/text_event.h"
#include "natives/events/timer_object.h"
#include "natives/events/touch_events.h"
#include "natives/events/trace_class.h"
#include "natives/events/worker_objects.h"
#include "natives/events/xml_objects.h"
#include "natives/net/datagram_socket_object.h"
#include "natives/net/responder_object.h"
#include "natives/net/secure_socket_object.h"
#include "natives/net/server_socket_object.h"
#include "natives/net/socket_object.h"
#include "natives/net/url_request_object.h"
#include "natives/net/url_stream_object.h"
#include "net/p2p/net_group_object.h"
#include "net/rtmp/natives/net_connection_object.h"
#include "platform/ios/glue/icon_objects.h"
#include "platform/ios/natives/permission_manager_object.h"
#include "platform/ios/natives/remote_notifier_objects.h"
#include "platform/ios/natives/screen_object.h"
#include "platform/ios/natives/window_objects.h"
#include "platform/ios/runtime/application_object.h"
#include "platform/services/extensions/extension_context.h"
#include "platform/services/gameinput/game_input_objects.h"
#include "platform/services/globalization/natives/globalization_objects.h"
#include "platform/services/sensors/sensor_objects.h"
#include "platform/services/stagetext/stage_text_objects.h"
#include "platform/services/webview/stage_web_view_objects.h"
#include "render/stage3d/natives/context3d_object.h"
#include "render/stage3d/natives/context3d_resources.h"
#include "render/stage3d/natives/stage3d_object.h"
#include "render/stage3d/natives/texture_objects.h"
#include "render/stage3d/natives/video_texture_object.h"
#include "storage/files/els_class.h"
#include "storage/files/file_filter_object.h"
#include "storage/files/file_objects.h"
#include "storage/files/file_stream_object.h"
#include "storage/sharedobject/natives/shared_object_object.h"
#include "storage/sql/natives/sql_objects.h"
#include "text/classic/natives/text_objects.h"
#include "text/engine/natives/classes/content_objects.h"
#include "text/engine/natives/classes/font_object.h"
#include "text/engine/natives/classes/format_objects.h"
#include "text/engine/natives/classes/mirror_region_object.h"
#include "text/engine/natives/classes/text_block_object.h"
#include "text/engine/natives/classes/text_line_object.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"

namespace coreplayer {

// Class objects.
using AVM1MovieClass = korvex::ClassClosure;
using AccessibilityClass = korvex::ClassClosure;
using ActionGeneratorClass = korvex::ClassClosure;
using ApplicationClass = korvex::ClassClosure;
using ApplicationInstallerClass = korvex::ClassClosure;
using AudioDeviceManagerClass = korvex::ClassClosure;
using BevelFilterClass = korvex::ClassClosure;
using BitmapClass = korvex::ClassClosure;
using BitmapDataClass = korvex::ClassClosure;
using BitmapFilterClass = korvex::ClassClosure;
using BlurFilterClass = korvex::ClassClosure;
using CSMSettingsClass = korvex::ClassClosure;
using CameraClass = korvex::ClassClosure;
using CameraRollBrowseOptionsClass = korvex::ClassClosure;
using CameraRollClass = korvex::ClassClosure;
using CameraUIClass = korvex::ClassClosure;
using CapabilitiesClass = korvex::ClassClosure;
using ClipboardClass = korvex::ClassClosure;
using CollatorClass = korvex::ClassClosure;
using ColorMatrixFilterClass = korvex::ClassClosure;
using ColorTransformClass = korvex::ClassClosure;
using ConfigurationClass = korvex::ClassClosure;
using ContentElementClass = korvex::ClassClosure;
using Context3DClass = korvex::ClassClosure;
using ContextMenuClass = korvex::ClassClosure;
using ContextMenuItemClass = korvex::ClassClosure;
using ConvolutionFilterClass = korvex::ClassClosure;
using CurrencyFormatterClass = korvex::ClassClosure;
using CurrencyParseResultClass = korvex::ClassClosure;
using CustomActionsClass = korvex::ClassClosure;
using DatagramSocketClass = korvex::ClassClosure;
using DateTimeFormatterClass = korvex::ClassClosure;
using DisplacementMapFilterClass = korvex::ClassClosure;
using DockIconClass = korvex::ClassClosure;
using DragManagerClass = korvex::ClassClosure;
using DropShadowFilterClass = korvex::ClassClosure;
using EastAsianJustifierClass = korvex::ClassClosure;
using ElementFormatClass = korvex::ClassClosure;
using ExternalInterfaceClass = korvex::ClassClosure;
using FSCommandClass = korvex::ClassClosure;
using FileClass = korvex::ClassClosure;
using FileFilterClass = korvex::ClassClosure;
using FilePromiseWrapperClass = korvex::ClassClosure;
using FileReferenceClass = korvex::ClassClosure;
using FileReferenceListClass = korvex::ClassClosure;
using FileStreamClass = korvex::ClassClosure;
using FontClass = korvex::ClassClosure;
using FontDescriptionClass = korvex::ClassClosure;
using GestureEventClass = korvex::ClassClosure;
using GlowFilterClass = korvex::ClassClosure;
using GradientBevelFilterClass = korvex::ClassClosure;
using GradientGlowFilterClass = korvex::ClassClosure;
using GraphicElementClass = korvex::ClassClosure;
using GraphicsClass = korvex::ClassClosure;
using GroupElementClass = korvex::ClassClosure;
using IMEClass = korvex::ClassClosure;
using IconClass = korvex::ClassClosure;
using IndexBuffer3DClass = korvex::ClassClosure;
using InputMediaStreamClass = korvex::ClassClosure;
using InteractiveIconClass = korvex::ClassClosure;
using JPEGEncoderOptionsClass = korvex::ClassClosure;
using JPEGXREncoderOptionsClass = korvex::ClassClosure;
using KeyboardClass = korvex::ClassClosure;
using KeyboardEventClass = korvex::ClassClosure;
using LocaleIDClass = korvex::ClassClosure;
using Matrix3DClass = korvex::ClassClosure;
using MatrixClass = korvex::ClassClosure;
using MediaPromiseClass = korvex::ClassClosure;
using MessageChannelClass = korvex::ClassClosure;
using MicrophoneClass = korvex::ClassClosure;
using MouseClass = korvex::ClassClosure;
using MouseCursorDataClass = korvex::ClassClosure;
using MouseEventClass = korvex::ClassClosure;
using MultitouchClass = korvex::ClassClosure;
using NetGroupClass = korvex::ClassClosure;
using NumberFormatterClass = korvex::ClassClosure;
using NumberParseResultClass = korvex::ClassClosure;
using PNGEncoderOptionsClass = korvex::ClassClosure;
using PerspectiveProjectionClass = korvex::ClassClosure;
using PointClass = korvex::ClassClosure;
using PressAndTapGestureEventClass = korvex::ClassClosure;
using PrintJobClass = korvex::ClassClosure;
using ProductManagerClass = korvex::ClassClosure;
using Program3DClass = korvex::ClassClosure;
using RectangleClass = korvex::ClassClosure;
using SQLConnectionClass = korvex::ClassClosure;
using SQLStatementClass = korvex::ClassClosure;
using ScreenClass = korvex::ClassClosure;
using ScreenModeClass = korvex::ClassClosure;
using SecureSocketClass = korvex::ClassClosure;
using SecurityClass = korvex::ClassClosure;
using SecurityDomainClass = korvex::ClassClosure;
using ServerSocketClass = korvex::ClassClosure;
using ShaderClass = korvex::ClassClosure;
using ShaderDataClass = korvex::ClassClosure;
using ShaderFilterClass = korvex::ClassClosure;
using ShaderInputClass = korvex::ClassClosure;
using ShaderJobClass = korvex::ClassClosure;
using ShaderParameterClass = korvex::ClassClosure;
using SocketClass = korvex::ClassClosure;
using SoftKeyboardEventClass = korvex::ClassClosure;
using SoundChannelClass = korvex::ClassClosure;
using SoundClass = korvex::ClassClosure;
using SoundMixerClass = korvex::ClassClosure;
using SoundTransformClass = korvex::ClassClosure;
using SpaceJustifierClass = korvex::ClassClosure;
using Stage3DClass = korvex::ClassClosure;
using StageCaptureClass = korvex::ClassClosure;
using StageCaptureEventClass = korvex::ClassClosure;
using StageTextClass = korvex::ClassClosure;
using StageTextImplClass = korvex::ClassClosure;
using StageTextInitOptionsClass = korvex::ClassClosure;
using StageWebViewClass = korvex::ClassClosure;
using StageWebViewImplClass = korvex::ClassClosure;
using StringToolsClass = korvex::ClassClosure;
using StyleSheetClass = korvex::ClassClosure;
using SystemClass = korvex::ClassClosure;
using SystemTrayIconClass = korvex::ClassClosure;
using TabStopClass = korvex::ClassClosure;
using TextBlockClass = korvex::ClassClosure;
using TextElementClass = korvex::ClassClosure;
using TextEventClass = korvex::ClassClosure;
using TextJustifierClass = korvex::ClassClosure;
using TextLineClass = korvex::ClassClosure;
using TextLineMirrorRegionClass = korvex::ClassClosure;
using TextRendererClass = korvex::ClassClosure;
using Texture3DClass = korvex::ClassClosure;
using TextureBase3DClass = korvex::ClassClosure;
using TextureCube3DClass = korvex::ClassClosure;
using TextureRectangle3DClass = korvex::ClassClosure;
using TextureVideo3DClass = korvex::ClassClosure;
using ThrottleEventClass = korvex::ClassClosure;
using TimerClass = korvex::ClassClosure;
using TimerEventClass = korvex::ClassClosure;
using TouchEventClass = korvex::ClassClosure;
using TransformClass = korvex::ClassClosure;
using TransformGestureEventClass = korvex::ClassClosure;
using URLLoaderClass = korvex::ClassClosure;
using URLRequestClass = korvex::ClassClosure;
using URLRequestDefaultsClass = korvex::ClassClosure;
using URLStreamClass = korvex::ClassClosure;
using Utils3DClass = korvex::ClassClosure;
using Vector3DClass = korvex::ClassClosure;
using VertexBuffer3DClass = korvex::ClassClosure;
using WindowIconClass = korvex::ClassClosure;
using WindowInitOptionsClass = korvex::ClassClosure;
using WorkerClass = korvex::ClassClosure;
using WorkerDomainClass = korvex::ClassClosure;
using X500DistinguishedNameClass = korvex::ClassClosure;
using X509CertificateClass = korvex::ClassClosure;
using XMLNodeClass = korvex::ClassClosure;
using XMLParserClass = korvex::ClassClosure;
using XMLTagClass = korvex::ClassClosure;
using XMLUIClass = korvex::ClassClosure;

// Instances.
using ActionGeneratorObject = korvex::ScriptObject;
using ApplicationInstallerObject = EventDispatcherObject;
using ApplicationObject = ios::ApplicationObject;
using AudioDeviceManagerObject = EventDispatcherObject;
using CSMSettingsObject = korvex::ScriptObject;
using ColorTransformObject = korvex::ScriptObject;
using ContextMenuObject = MenuObject;
using EncryptedLocalStoreObject = korvex::ScriptObject;
using FilePromiseWrapperObject = korvex::ScriptObject;
using IMEObject = EventDispatcherObject;
using JPEGEncoderOptionsObject = korvex::ScriptObject;
using JPEGXREncoderOptionsObject = korvex::ScriptObject;
using LocalConnectionObject = EventDispatcherObject;
using MatrixObject = korvex::ScriptObject;
using NetStreamPlayOptionsObject = EventDispatcherObject;
using PNGEncoderOptionsObject = korvex::ScriptObject;
using PointObject = korvex::ScriptObject;
using ProductManagerObject = EventDispatcherObject;
using RectangleObject = korvex::ScriptObject;
using SoftKeyboardEventObject = EventObject;
using SoundMixerObject = korvex::ScriptObject;
using StageCaptureEventObject = EventObject;
using StageCaptureObject = EventDispatcherObject;
using TelemetryObject = korvex::ScriptObject;
using ThrottleEventObject = EventObject;
using TimerEventObject = EventObject;
using URLLoaderObject = EventDispatcherObject;
using Vector3DObject = korvex::ScriptObject;
using XMLNodeObject = korvex::ScriptObject;
using XMLSocketObject = EventDispatcherObject;

}  // namespace coreplayer
